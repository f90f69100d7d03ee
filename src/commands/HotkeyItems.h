#pragma once

#include <QList>
#include <QString>

// One shortcut of the keyboard reference: its identity, the keys as shown, and what they do.
struct HotkeyItem {
  QString id;
  QString key;
  QString description;
};

// The keyboard reference the shortcut sheet and the settings window's Hotkeys tab show, in their
// order: 40 fixed texts (it does not read the key bindings), the keys in Linux notation.
const QList<HotkeyItem>& hotkeyItems();

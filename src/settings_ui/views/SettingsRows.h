#pragma once

#include "settings_ui/views/SettingsBinding.h"

#include <QString>
#include <QWidget>

// Rows several settings tabs share.

// A switch row with an icon tile: the accent tile (34 across), the title over the detail (which
// wraps as far as it needs, the switch staying centred beside it), and the switch bound to `isOn`.
QWidget* iconToggleRow(const QString& symbol, const QString& title, const QString& detail, SettingsBinding<bool> isOn,
                       QWidget* parent = nullptr);

// A note on a faint accent ground (radius 9, 12 in from every edge): the symbol in the accent
// beside the text, which wraps.
QWidget* settingsNoteBox(const QString& symbol, const QString& text, QWidget* parent = nullptr);

// A tab's own heading inside its body: the title in the 18-point serif over its line.
QWidget* settingsTabHeading(const QString& title, const QString& line, QWidget* parent = nullptr);

// A small note line: the symbol before the text, both in the secondary text colour, 10 points.
QWidget* settingsSymbolNote(const QString& symbol, const QString& text, QWidget* parent = nullptr);

#pragma once

#include <QString>

// Shortcuts as Linux shows them. Labels written with the design's key glyphs become the text Qt
// itself shows for the same chord: Command is Ctrl, Option Alt, Shift Shift and Control Meta, in
// Qt's order (Meta+Ctrl+Alt+Shift), joined by "+", and a glyph key gets its name ("⌘⇧⌫" becomes
// "Ctrl+Shift+Backspace"). Chords written in words are converted the same way, each of a list
// across " / " ("Cmd+Shift+Option+S" is "Ctrl+Alt+Shift+S", "Control+Option" "Meta+Alt", the
// design's Delete Backspace). Any other label comes back unchanged, so converting twice is the
// same as converting once.
namespace ShortcutNotation {
QString linuxLabel(const QString& designLabel);
}  // namespace ShortcutNotation

#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The design's symbol names ("doc.text", "globe", ...) mapped to freedesktop icon names.
// A few symbols no theme icon stands for are drawn here; any other name without a mapping, or
// whose icon the theme lacks, gets a neutral fallback icon.
namespace Symbols {
// The freedesktop icon name for a symbol name, or an empty text when none is mapped.
QString themeName(const QString& symbolName);
QIcon icon(const QString& symbolName);
// The neutral icon used when nothing better exists (never null).
QIcon fallbackIcon();
// The symbol in one colour, as a symbol font draws it: at most `pixelSize` logical pixels square,
// the theme's one-colour variant when it has one, tinted with `color`.
QPixmap glyph(const QString& symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio = 1);
// Makes the Adwaita theme reachable when the desktop names none (done once, on first use).
void ensureIconTheme();
}  // namespace Symbols

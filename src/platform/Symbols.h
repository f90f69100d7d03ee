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
// Starts drawing the symbol's shape for glyph(symbolName, pixelSize, any colour, devicePixelRatio)
// on a worker, so that the first painting asking for it finds it drawn. Where the theme's icon is
// not a single SVG file, or the ratio is fractional, nothing is drawn ahead. Main thread, like
// glyph().
void prepareGlyph(const QString& symbolName, int pixelSize, qreal devicePixelRatio);
// Waits for the shapes started and not yet used; how many of them hold a drawing. For tests.
int waitForPreparedGlyphs();
// Makes the Adwaita theme reachable when the desktop names none (done once, on first use).
void ensureIconTheme();
}  // namespace Symbols

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a popover goes beside the text it is about, in one coordinate space with the text and the
// area it must stay inside (the document's visible part).
namespace PopoverPlacement {
// The popover's top-left corner: centred on `selection`, `gap` above it, or `gap` below it when
// it does not fit above inside `area`, so it never covers the selected line; kept inside `area`
// sideways (its left edge wins when it is wider). With room on neither side it lies as low as
// `area` allows, over the selection's end rather than its first line. A selection whose centre
// lies outside `area` keeps the position above it, unclamped.
QPoint origin(const QRect& selection, const QRect& area, const QSize& size, int gap);
}  // namespace PopoverPlacement

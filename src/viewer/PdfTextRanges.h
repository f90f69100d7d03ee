#pragma once

#include "platform/pdf/PdfPageText.h"
#include "platform/pdf/PdfSelection.h"

#include <QRectF>

#include <optional>

// Between offsets in a page's text (UTF-16 units, as the text search counts them) and the
// characters that carry boxes, and between the engine's top-left page points and the viewer's
// page space (points from the bottom-left corner, y up).
namespace PdfTextRanges {

// The characters whose text lies in [start, end), as a selection on `page`; none when the range
// holds only line and block breaks, or nothing.
std::optional<PdfSelectionRange> selection(const PdfPageText& text, int page, int start, int end);
// The box around characters [first, last) in page space; empty when there are none.
QRectF bounds(const PdfPageText& text, int first, int last, double pageHeight);

// A rectangle of a page `pageHeight` high from top-left points to page space or back (the same
// flip both ways), normalised.
QRectF flipped(const QRectF& rect, double pageHeight);

}  // namespace PdfTextRanges

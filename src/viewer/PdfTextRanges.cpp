#include "viewer/PdfTextRanges.h"

#include <algorithm>

namespace PdfTextRanges {

namespace {
// The first character whose text starts at or after `offset`.
int firstCharFrom(const PdfPageText& text, int offset) {
  const auto found = std::lower_bound(text.chars.begin(), text.chars.end(), offset,
                                      [](const PdfTextChar& c, int value) { return c.offset < value; });
  return int(found - text.chars.begin());
}
}  // namespace

std::optional<PdfSelectionRange> selection(const PdfPageText& text, int page, int start, int end) {
  const int first = firstCharFrom(text, start);
  const int last = firstCharFrom(text, end);
  if (first >= last) return std::nullopt;
  return PdfSelectionRange{page, first, last};
}

QRectF bounds(const PdfPageText& text, int first, int last, double pageHeight) {
  QRectF united;
  for (const QRectF& box : PdfTextGeometry::boxes(text, first, last))
    united = united.isNull() ? box : united.united(box);
  return united.isNull() ? QRectF() : flipped(united, pageHeight);
}

QRectF flipped(const QRectF& rect, double pageHeight) {
  const QRectF r = rect.normalized();
  return QRectF(r.x(), pageHeight - r.bottom(), r.width(), r.height());
}

}  // namespace PdfTextRanges

#include "viewer/PdfTextRanges.h"

#include <algorithm>

namespace PdfTextRanges {

std::optional<PdfSelectionRange> selection(const PdfPageText& text, int page, int start, int end) {
  const auto [first, last] = text.charRange(start, end);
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

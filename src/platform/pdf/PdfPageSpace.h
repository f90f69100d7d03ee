#pragma once

#include <QPointF>
#include <QRectF>

// The two page spaces in use. The engine's (PdfPage, PdfAnnotation, PdfLink) has its origin at
// the top-left corner of the visible page with y growing downwards; the view's (PdfViewSurface,
// the note-click hook, the note service) has it at the bottom-left corner with y growing
// upwards, as PDF user space does. Both are points. Every conversion between them goes through
// here; the flip is its own inverse, so one pair serves both ways.
namespace PdfPageSpace {
inline QPointF flipped(QPointF point, double pageHeight) { return QPointF(point.x(), pageHeight - point.y()); }

inline QRectF flipped(const QRectF& rect, double pageHeight) {
  const QRectF r = rect.normalized();
  return QRectF(r.left(), pageHeight - r.bottom(), r.width(), r.height());
}
}  // namespace PdfPageSpace

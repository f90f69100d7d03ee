/*
 * Stacks scaled page rectangles into one column and answers geometry questions about it. The
 * constructor works out the tops, lefts and total size once, and the later queries read them
 * through pageRect. Since the tops ascend down the column, pageAt and pagesIn find their starting
 * page by binary search. The toPage and fromPage pairs convert between column pixels with y
 * downwards and page points with y upwards.
 */
#include "platform/pdf/PdfPageLayout.h"

#include <algorithm>
#include <cmath>

// A zero, negative, infinite or NaN scale becomes 1, because toPage divides by it.
PdfPageLayout::PdfPageLayout(QList<QSizeF> pageSizes, double scale, double viewportWidth, bool pageBreaks)
    : sizes_(std::move(pageSizes)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1),
      margin_(pageBreaks ? pageBreakMargin : 0) {
  double widest = 0;
  for (const QSizeF& size : sizes_) widest = std::max(widest, size.width() * scale_);
  // Never narrower than the viewport, so that small pages centre in the view: a widest page of 600
  // pixels with margin 8 in a viewport of 1000 gives width 1000 and a left edge of 200.
  const double width = std::max(widest + 2 * margin_, viewportWidth);
  tops_.reserve(sizes_.size());
  lefts_.reserve(sizes_.size());
  double y = margin_;
  for (const QSizeF& size : sizes_) {
    tops_.push_back(y);
    lefts_.push_back((width - size.width() * scale_) / 2);
    // Neighbouring pages share one margin. Two pages 100 pixels high with margin 8 start at 8 and
    // 116, and the column ends at 224, bottom margin included.
    y += size.height() * scale_ + margin_;
  }
  documentSize_ = QSizeF(width, sizes_.isEmpty() ? 0 : y);
}

double PdfPageLayout::fitWidthScale(const QList<QSizeF>& pageSizes, double viewportWidth, bool pageBreaks) {
  double widest = 0;
  for (const QSizeF& size : pageSizes) widest = std::max(widest, size.width());
  // With page breaks, a viewport of 1016 leaves 1000 pixels, so a widest page of 500 points gives
  // scale 2.
  const double available = viewportWidth - 2 * (pageBreaks ? pageBreakMargin : 0);
  if (widest <= 0 || available <= 0) return 1;
  return available / widest;
}

QSizeF PdfPageLayout::pageSize(int index) const { return index >= 0 && index < pageCount() ? sizes_[index] : QSizeF(); }

QRectF PdfPageLayout::pageRect(int index) const {
  if (index < 0 || index >= pageCount()) return {};
  return QRectF(lefts_[size_t(index)], tops_[size_t(index)], sizes_[index].width() * scale_,
                sizes_[index].height() * scale_);
}

std::optional<int> PdfPageLayout::pageAt(QPointF point, bool nearest) const {
  if (sizes_.isEmpty()) return std::nullopt;
  // The last page starting at or above the point; the one below may be closer.
  const auto above = std::upper_bound(tops_.begin(), tops_.end(), point.y());
  // A point above the first top would give -1; the clamp makes page 0 the candidate.
  const int candidate = std::max(0, int(above - tops_.begin()) - 1);
  if (pageRect(candidate).contains(point)) return candidate;
  if (!nearest) return std::nullopt;
  // Height decides first: a point beside a page belongs to that page.
  auto distance = [&](int index) {
    const QRectF r = pageRect(index);
    const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
    const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
    return std::pair(dy, dx);
  };
  int best = candidate;
  // The strict comparison leaves a point midway in a gap with the upper page.
  if (candidate + 1 < pageCount() && distance(candidate + 1) < distance(candidate)) best = candidate + 1;
  return best;
}

QList<int> PdfPageLayout::pagesIn(const QRectF& rect) const {
  QList<int> pages;
  if (sizes_.isEmpty() || rect.isEmpty()) return pages;
  const auto above = std::upper_bound(tops_.begin(), tops_.end(), rect.top());
  // The starting page may end above the rectangle, which then begins in the gap below it; the
  // intersects test drops it.
  for (int i = std::max(0, int(above - tops_.begin()) - 1); i < pageCount(); ++i) {
    const QRectF page = pageRect(i);
    if (page.top() >= rect.bottom()) break;
    if (page.intersects(rect)) pages.append(i);
  }
  return pages;
}

QPointF PdfPageLayout::toPage(QPointF point, int index) const {
  const QRectF r = pageRect(index);
  // pageRect gives a null rectangle for an index out of range, so this also guards the sizes_
  // access below.
  if (r.isNull()) return {};
  return QPointF((point.x() - r.left()) / scale_, sizes_[index].height() - (point.y() - r.top()) / scale_);
}

QPointF PdfPageLayout::fromPage(QPointF point, int index) const {
  const QRectF r = pageRect(index);
  if (r.isNull()) return {};
  return QPointF(r.left() + point.x() * scale_, r.top() + (sizes_[index].height() - point.y()) * scale_);
}

QRectF PdfPageLayout::toPage(const QRectF& rect, int index) const {
  // The flip turns the top edge into the larger y, so the corners need normalizing.
  return QRectF(toPage(rect.topLeft(), index), toPage(rect.bottomRight(), index)).normalized();
}

QRectF PdfPageLayout::fromPage(const QRectF& rect, int index) const {
  return QRectF(fromPage(rect.topLeft(), index), fromPage(rect.bottomRight(), index)).normalized();
}

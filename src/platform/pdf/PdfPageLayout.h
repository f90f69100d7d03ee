#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// Where the pages of a document sit in a continuous vertical column: each page scaled by the
// same factor, centred horizontally, one below the other with a page break between them.
//
// Document coordinates are view pixels from the top-left corner of the whole column; page
// space is points from the bottom-left corner of the page, y growing upwards.
class PdfPageLayout {
 public:
  // The margin around each page, in view pixels, when page breaks are shown.
  static constexpr double pageBreakMargin = 8;

  PdfPageLayout() = default;
  PdfPageLayout(QList<QSizeF> pageSizes, double scale, double viewportWidth, bool pageBreaks);

  // The scale at which the widest page fills the width (less the margins); 1 without pages.
  static double fitWidthScale(const QList<QSizeF>& pageSizes, double viewportWidth, bool pageBreaks);

  int pageCount() const { return int(sizes_.size()); }
  double scale() const { return scale_; }
  double margin() const { return margin_; }
  QSizeF documentSize() const { return documentSize_; }
  QSizeF pageSize(int index) const;  // points
  QRectF pageRect(int index) const;  // document coordinates

  // The page containing the point; with `nearest`, the closest page when the point lies
  // between or beside pages. None without pages, or off every page when not nearest.
  std::optional<int> pageAt(QPointF documentPoint, bool nearest) const;
  // The pages that overlap the rectangle, in order.
  QList<int> pagesIn(const QRectF& documentRect) const;

  QPointF toPage(QPointF documentPoint, int index) const;
  QPointF fromPage(QPointF pagePoint, int index) const;
  QRectF toPage(const QRectF& documentRect, int index) const;
  QRectF fromPage(const QRectF& pageRect, int index) const;

 private:
  QList<QSizeF> sizes_;
  std::vector<double> tops_;
  std::vector<double> lefts_;
  double scale_ = 1;
  double margin_ = 0;
  QSizeF documentSize_;
};

#include "documents/text/PDFPageImageExtractor.h"

#include "platform/pdf/PdfDocument.h"

#include <QBuffer>

#include <algorithm>

namespace {
double area(const QRectF& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

QByteArray encodeJpeg(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", PDFPageImageExtractor::jpegQuality)) {
    return {};
  }
  return data;
}
}  // namespace

QString PDFPageImageExtractor::positionLabel(const QRectF& box, const QSizeF& pageSize) {
  const QPointF center = box.center();
  const auto third = [](double value, double length) {
    return value < length / 3 ? 0 : value < 2 * length / 3 ? 1 : 2;
  };
  static const char* const vertical[] = {"top", "middle", "bottom"};
  static const char* const horizontal[] = {"left", "center", "right"};
  const int row = third(center.y(), pageSize.height());
  const int column = third(center.x(), pageSize.width());
  if (row == 1 && column == 1) return QStringLiteral("center");
  return QStringLiteral("%1 %2").arg(QLatin1String(vertical[row]), QLatin1String(horizontal[column]));
}

QList<PDFPageImage> PDFPageImageExtractor::extractImages(const PdfDocument& document, int pageIndex, int maxCount) {
  if (maxCount <= 0) return {};
  auto page = document.page(pageIndex);
  if (!page) return {};
  auto found = page->imageBoxes();
  if (!found) return {};
  const QSizeF pageSize = page->size();
  const double pageArea = pageSize.width() * pageSize.height();

  QList<QRectF> boxes = *found;
  std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
  });

  QList<QRectF> kept;
  for (const QRectF& box : boxes) {
    if (box.width() < minimumSide || box.height() < minimumSide) continue;
    if (area(box) < minimumAreaFraction * pageArea) continue;
    const bool hidden = std::any_of(kept.begin(), kept.end(), [&](const QRectF& earlier) {
      return area(earlier.intersected(box)) > maximumOverlap * area(box);
    });
    if (!hidden) kept.append(box);
  }

  QList<PDFPageImage> images;
  for (const QRectF& box : kept) {
    if (images.size() >= maxCount) break;
    auto rendered = page->render(renderScale, box);
    if (!rendered) continue;
    PDFPageImage image;
    image.jpegData = encodeJpeg(*rendered);
    if (image.jpegData.isEmpty()) continue;
    image.index = int(images.size()) + 1;
    image.pdfPageIndex = pageIndex;
    image.pageRect = QRectF(box.left(), pageSize.height() - box.bottom(), box.width(), box.height());
    image.positionLabel = positionLabel(box, pageSize);
    image.renderWidth = rendered->width();
    image.renderHeight = rendered->height();
    images.append(image);
  }
  return images;
}

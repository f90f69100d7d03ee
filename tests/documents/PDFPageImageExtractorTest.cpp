#include "documents/text/PDFPageImageExtractor.h"
#include "platform/pdf/PdfDocument.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {
// A 600 × 800 page (PDF space, origin bottom-left) with two pictures worth showing and three
// that are not: an icon, a sliver and a copy mostly hidden under the first picture.
PdfDocument pageWithPictures() {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page{600, 800};
  page.images = {
      {QRectF(60, 80, 200, 150), Qt::blue},     // bottom left, drawn first
      {QRectF(410, 605, 140, 90), Qt::green},   // covered by the red one drawn over it
      {QRectF(400, 600, 150, 100), Qt::red},    // top right
      {QRectF(300, 400, 30, 30), Qt::black},    // icon
      {QRectF(100, 500, 400, 20), Qt::black},   // sliver
  };
  page.texts = {{72, 760, 12, "Results"}};
  writer.pages = {page, PdfFixtureWriter::Page{600, 800}};
  const QString path = QDir(TestEnvironment::home()).filePath("pictures.pdf");
  writer.write(path);
  auto document = PdfDocument::open(path);
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}
}  // namespace

TEST(PDFPageImageExtractor, CutsOutThePicturesInReadingOrder) {
  const PdfDocument document = pageWithPictures();
  const QList<PDFPageImage> images = PDFPageImageExtractor::extractImages(document, 0, 10);
  ASSERT_EQ(images.size(), 2);

  const struct {
    QRectF pageRect;
    QString label;
    QSize pixels;
    QColor color;
  } expected[] = {
      {QRectF(400, 600, 150, 100), "top right", {300, 200}, Qt::red},
      {QRectF(60, 80, 200, 150), "bottom left", {400, 300}, Qt::blue},
  };
  for (int i = 0; i < 2; ++i) {
    const PDFPageImage& image = images[i];
    EXPECT_EQ(image.index, i + 1);
    EXPECT_EQ(image.pdfPageIndex, 0);
    EXPECT_EQ(image.pageRect, expected[i].pageRect);
    EXPECT_EQ(image.positionLabel, expected[i].label);
    EXPECT_EQ(QSize(image.renderWidth, image.renderHeight), expected[i].pixels);
    EXPECT_FALSE(image.viewportBounds);

    // A real JPEG of the crop's size showing the picture's colour.
    const QImage decoded = QImage::fromData(image.jpegData, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), expected[i].pixels);
    const QColor center = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
    EXPECT_NEAR(center.red(), expected[i].color.red(), 40);
    EXPECT_NEAR(center.green(), expected[i].color.green(), 40);
    EXPECT_NEAR(center.blue(), expected[i].color.blue(), 40);
  }
  EXPECT_EQ(images[0].figureLabel(), QStringLiteral("Figure 1 (top right, 300×200px, pdf_page=0)"));
}

TEST(PDFPageImageExtractor, HonoursTheCountAndGivesNothingForBadRequests) {
  const PdfDocument document = pageWithPictures();
  const QList<PDFPageImage> first = PDFPageImageExtractor::extractImages(document, 0, 1);
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].positionLabel, "top right");

  const struct {
    int page;
    int maxCount;
  } empty[] = {{0, 0}, {0, -3}, {1, 5}, {2, 5}, {-1, 5}};
  for (const auto& c : empty) {
    EXPECT_TRUE(PDFPageImageExtractor::extractImages(document, c.page, c.maxCount).isEmpty())
        << "page " << c.page << " max " << c.maxCount;
  }
}

TEST(PDFPageImageExtractor, LabelsPositionsByThirds) {
  const QSizeF page(300, 900);
  const struct {
    QPointF center;  // top-left page space
    const char* label;
  } cases[] = {
      {{50, 100}, "top left"},    {{150, 100}, "top center"},    {{250, 100}, "top right"},
      {{50, 450}, "middle left"}, {{150, 450}, "center"},        {{250, 450}, "middle right"},
      {{50, 800}, "bottom left"}, {{150, 800}, "bottom center"}, {{250, 800}, "bottom right"},
      {{100, 300}, "center"},  // on the lines between thirds: the later third
  };
  for (const auto& c : cases) {
    const QRectF box(c.center - QPointF(10, 10), QSizeF(20, 20));
    EXPECT_EQ(PDFPageImageExtractor::positionLabel(box, page), QString::fromUtf8(c.label))
        << c.center.x() << "," << c.center.y();
  }
}

#include "platform/pdf/PdfDarkRendering.h"
#include "platform/pdf/PdfPageLayout.h"

#include <gtest/gtest.h>

namespace {
// A small page over a wide one, at twice their size in a 1000 pixel wide view.
PdfPageLayout twoPages(bool pageBreaks, double viewportWidth = 1000) {
  return PdfPageLayout({QSizeF(100, 200), QSizeF(300, 100)}, 2, viewportWidth, pageBreaks);
}
}  // namespace

TEST(PdfPageLayout, StacksCentredPagesWithPageBreaks) {
  const double m = PdfPageLayout::pageBreakMargin;
  struct Case {
    bool pageBreaks;
    double viewportWidth;
    QRectF first;
    QRectF second;
    QSizeF document;
  };
  const Case cases[] = {
      {true, 1000, QRectF(400, m, 200, 400), QRectF(200, 2 * m + 400, 600, 200), QSizeF(1000, 600 + 3 * m)},
      {false, 1000, QRectF(400, 0, 200, 400), QRectF(200, 400, 600, 200), QSizeF(1000, 600)},
      // A view narrower than the widest page: the column is as wide as that page and its margins.
      {true, 300, QRectF(200 + m, m, 200, 400), QRectF(m, 2 * m + 400, 600, 200), QSizeF(600 + 2 * m, 600 + 3 * m)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewportWidth);
    const PdfPageLayout layout = twoPages(c.pageBreaks, c.viewportWidth);
    EXPECT_EQ(layout.pageRect(0), c.first);
    EXPECT_EQ(layout.pageRect(1), c.second);
    EXPECT_EQ(layout.documentSize(), c.document);
    EXPECT_TRUE(layout.pageRect(2).isNull());
  }
  EXPECT_EQ(PdfPageLayout({}, 2, 500, true).documentSize(), QSizeF(500, 0));
}

TEST(PdfPageLayout, FindsThePageAtAPointOrTheNearestOne) {
  const PdfPageLayout layout = twoPages(true);
  struct Case {
    QPointF point;
    std::optional<int> exact;
    std::optional<int> nearest;
  };
  const Case cases[] = {
      {QPointF(500, 100), 0, 0},
      {QPointF(500, 500), 1, 1},
      {QPointF(500, 2), std::nullopt, 0},        // above the first page
      {QPointF(500, 410), std::nullopt, 0},      // in the break, nearer the first page
      {QPointF(500, 415), std::nullopt, 1},      // in the break, nearer the second page
      {QPointF(10, 100), std::nullopt, 0},       // beside the first page
      {QPointF(500, 5000), std::nullopt, 1},     // below everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.y());
    EXPECT_EQ(layout.pageAt(c.point, false), c.exact);
    EXPECT_EQ(layout.pageAt(c.point, true), c.nearest);
  }
  EXPECT_EQ(PdfPageLayout().pageAt(QPointF(0, 0), true), std::nullopt);
  EXPECT_EQ(layout.pagesIn(QRectF(0, 300, 1000, 200)), (QList<int>{0, 1}));
  EXPECT_EQ(layout.pagesIn(QRectF(0, 500, 1000, 50)), (QList<int>{1}));
  EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 1000, 5)), (QList<int>{}));
}

TEST(PdfPageLayout, ConvertsBetweenDocumentAndBottomLeftPageSpace) {
  const PdfPageLayout layout = twoPages(true);
  const QRectF second = layout.pageRect(1);
  // The page's top-left corner is its highest point in page space.
  EXPECT_EQ(layout.toPage(second.topLeft(), 1), QPointF(0, 100));
  EXPECT_EQ(layout.toPage(second.bottomRight(), 1), QPointF(300, 0));
  EXPECT_EQ(layout.fromPage(QPointF(150, 50), 1), second.center());
  EXPECT_EQ(layout.toPage(QRectF(second.left(), second.top(), 20, 40), 1), QRectF(0, 80, 10, 20));
  EXPECT_EQ(layout.fromPage(QRectF(0, 80, 10, 20), 1), QRectF(second.left(), second.top(), 20, 40));
}

TEST(PdfPageLayout, FitsTheWidestPageToTheWidth) {
  EXPECT_DOUBLE_EQ(PdfPageLayout::fitWidthScale({QSizeF(100, 200), QSizeF(300, 100)}, 616, true), 2.0);
  EXPECT_DOUBLE_EQ(PdfPageLayout::fitWidthScale({QSizeF(100, 200), QSizeF(300, 100)}, 600, false), 2.0);
  EXPECT_DOUBLE_EQ(PdfPageLayout::fitWidthScale({}, 600, false), 1.0);
  EXPECT_DOUBLE_EQ(PdfPageLayout::fitWidthScale({QSizeF(100, 100)}, 10, true), 1.0);
}

TEST(PdfDarkRendering, InvertsLightnessAndKeepsHues) {
  EXPECT_EQ(PdfDarkRendering::apply(QColor(Qt::white)), QColor(Qt::black));
  EXPECT_EQ(PdfDarkRendering::apply(QColor(Qt::black)), QColor(Qt::white));
  // The 0.94 grey surround becomes a 0.06 near-black one.
  const QColor grey = PdfDarkRendering::apply(QColor::fromRgbF(0.94f, 0.94f, 0.94f));
  EXPECT_NEAR(grey.redF(), 0.06, 0.01);
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  // Colours keep their hue: red stays red, blue stays blue.
  struct Case {
    QColor color;
    int dominant;  // 0 red, 1 green, 2 blue
  };
  for (const Case& c : {Case{QColor(200, 30, 30), 0}, Case{QColor(30, 160, 30), 1}, Case{QColor(30, 30, 200), 2}}) {
    const QColor out = PdfDarkRendering::apply(c.color);
    const int channels[] = {out.red(), out.green(), out.blue()};
    for (int i = 0; i < 3; ++i) {
      if (i != c.dominant) {
        EXPECT_GT(channels[c.dominant], channels[i]) << c.color.name().toStdString();
      }
    }
  }
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 255, 255, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 128));
  const QImage dark = PdfDarkRendering::apply(image).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(dark.pixel(0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(qAlpha(dark.pixel(1, 0)), 128);
  EXPECT_GT(qRed(dark.pixel(1, 0)), 250);
}

// Tiles arrive premultiplied, in runs of one colour: each pixel still gets its own colour's mapping,
// translucent ones by their straight colour, and the image handed in is left as it was.
TEST(PdfDarkRendering, MapsPremultipliedTilesPixelByPixel) {
  const QList<QRgb> straight{qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255), qRgba(200, 30, 30, 255),
                             qRgba(0, 0, 0, 128),       qRgba(0, 0, 0, 128),       qRgba(30, 30, 200, 64),
                             qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 0),         qRgba(30, 160, 30, 255)};
  QImage source(int(straight.size()), 2, QImage::Format_ARGB32);
  for (int x = 0; x < straight.size(); ++x) {
    source.setPixel(x, 0, straight[x]);
    source.setPixel(x, 1, straight[straight.size() - 1 - x]);
  }
  const QImage tile = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage untouched = tile.copy();
  const QImage dark = PdfDarkRendering::apply(tile);
  EXPECT_EQ(tile, untouched);
  ASSERT_EQ(dark.format(), QImage::Format_ARGB32_Premultiplied);
  const QImage expected = PdfDarkRendering::apply(source).convertToFormat(QImage::Format_ARGB32);
  const QImage got = dark.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < straight.size(); ++x) {
      const QRgb want = expected.pixel(x, y), have = got.pixel(x, y);
      EXPECT_EQ(qAlpha(have), qAlpha(want)) << x << "," << y;
      if (qAlpha(want) == 0) continue;
      // Premultiplied storage rounds translucent colours by a step or two.
      const int slack = qAlpha(want) == 255 ? 0 : 3;
      EXPECT_NEAR(qRed(have), qRed(want), slack) << x << "," << y;
      EXPECT_NEAR(qGreen(have), qGreen(want), slack) << x << "," << y;
      EXPECT_NEAR(qBlue(have), qBlue(want), slack) << x << "," << y;
    }
  }
}

// A tile of many colours, each in short runs and coming back after others (thousands more than
// the colours remembered between runs): every pixel is its own colour's mapping, as one colour
// is mapped alone.
TEST(PdfDarkRendering, MapsEveryColourOfAManyColouredTileAsItsOwn) {
  QImage tile(96, 96, QImage::Format_ARGB32_Premultiplied);
  quint32 seed = 12345;
  QList<QRgb> colours;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    colours.append(qRgba(int(seed >> 24), int(seed >> 16) & 0xff, int(seed >> 8) & 0xff, 255));
  }
  for (int y = 0; y < tile.height(); ++y) {
    for (int x = 0; x < tile.width(); ++x) {
      // Runs of three, and every colour seen again rows later.
      tile.setPixel(x, y, colours[((y * tile.width() + x) / 3 * 7) % colours.size()]);
    }
  }
  const QImage dark = PdfDarkRendering::apply(tile);
  ASSERT_EQ(dark.size(), tile.size());
  int wrong = 0;
  for (int y = 0; y < tile.height(); ++y) {
    for (int x = 0; x < tile.width(); ++x) {
      const QRgb want = PdfDarkRendering::apply(QColor::fromRgba(tile.pixel(x, y))).rgba();
      if (dark.pixel(x, y) != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

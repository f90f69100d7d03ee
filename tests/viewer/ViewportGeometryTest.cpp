#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
using GeometryController = DocumentViewportController;

// Page 1: known lines of text and a black square; page 2: a wide page for large regions; page 3:
// one line of exactly 1000 characters; page 4: a single character; page 5: a line that ends in
// spaces.
QString geometryPdf() {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page first;
  first.texts = {{72, 720, 12, QStringLiteral("The CAFE opens early")},
                 {72, 690, 12, QStringLiteral("ababab and ab again")}};
  first.fills = {{QRectF(100, 100, 50, 50), Qt::black}};
  PdfFixtureWriter::Page wide;
  wide.width = 2100;
  wide.height = 800;
  QString thousand;
  for (int i = 0; thousand.size() < 1000; ++i) thousand += QStringLiteral("word%1 ").arg(i % 10);
  thousand.truncate(999);
  thousand += u'Z';
  PdfFixtureWriter::Page long_;
  long_.width = 3200;
  long_.texts = {{10, 400, 5, thousand}};
  PdfFixtureWriter::Page single;
  single.texts = {{72, 400, 12, QStringLiteral("X")}};
  PdfFixtureWriter::Page trailing;
  trailing.texts = {{72, 400, 12, QStringLiteral("Last words   ")}};
  writer.pages = {first, wide, long_, single, trailing};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("geometry.pdf"));
  writer.write(path);
  return path;
}

class ViewportGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view sits inside a window at an offset, so view, window and screen coordinates differ.
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    view = new PdfView(window.get());
    view->setGeometry(30, 50, 800, 600);
    window->move(40, 60);
    window->show();
    auto document = PdfDocument::open(geometryPdf());
    ASSERT_TRUE(document) << document.error().message.toStdString();
    view->setDocument(*document);
    view->setScaleFactor(1.0);
    // The wide pages widen the column; the letter pages sit in its middle, 94 points in.
    view->setScrollPosition(QPointF((view->documentSize().width() - 800) / 2, 0));
    controller.setPdfView(view);
  }

  // The left edge of the letter pages in view coordinates (the column is centred).
  double letterLeft() const { return (view->documentSize().width() - 612) / 2 - view->scrollPosition().x(); }

  void select(int page, int fromOffset, int toOffset) {
    const PdfPageText* text = view->pageText(page);
    ASSERT_TRUE(text);
    const int first = text->charAt(fromOffset);
    const int last = toOffset >= text->text.size() ? int(text->chars.size()) : text->charAt(toOffset);
    ASSERT_GE(first, 0);
    ASSERT_GE(last, first);
    view->setSelection(PdfSelection{{{page, first, last}}});
  }

  TestViewportController controller;
  std::unique_ptr<QWidget> window;
  PdfView* view = nullptr;
};

void expectGeometryNear(const QRectF& actual, const QRectF& expected, double tolerance = 0.01) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
  EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
  EXPECT_NEAR(actual.width(), expected.width(), tolerance) << "width";
  EXPECT_NEAR(actual.height(), expected.height(), tolerance) << "height";
}

}  // namespace

TEST_F(ViewportGeometryTest, QuotesAreFoundOnThePageInTextOrder) {
  using Range = FoldedString::Range;
  EXPECT_EQ(GeometryController::rangesOfQuote(QStringLiteral("ab"), QStringLiteral("ababab")),
            (QList<Range>{{0, 2}, {2, 4}, {4, 6}}));
  EXPECT_EQ(GeometryController::rangesOfQuote(QStringLiteral("  \n "), QStringLiteral("a  \n b")), QList<Range>());

  const PdfPageText* text = view->pageText(0);
  ASSERT_TRUE(text);
  const int line = int(text->text.indexOf(QStringLiteral("ababab")));
  ASSERT_GE(line, 0);
  const QList<PdfSelection> selections = GeometryController::selectionsForQuote(QStringLiteral(" AB\n"), *text, 0);
  ASSERT_EQ(selections.size(), 4);  // three in "ababab", one in "ab again"
  for (int i = 0; i < 3; ++i) {
    const PdfSelectionRange expected{0, text->charAt(line + 2 * i), text->charAt(line + 2 * i + 2)};
    EXPECT_EQ(selections[i], PdfSelection{{expected}}) << i;
  }
  EXPECT_TRUE(GeometryController::selectionsForQuote(QStringLiteral("   "), *text, 0).isEmpty());
  EXPECT_TRUE(GeometryController::selectionsForQuote(QStringLiteral("ab"), PdfPageText{}, 0).isEmpty());

  // "café" finds "CAFE"; its box sits on the first line, in page space (y up from the bottom).
  const auto rect = controller.quoteRect(QStringLiteral(" caf\u00e9 "), 0);
  ASSERT_TRUE(rect);
  EXPECT_GT(rect->left(), 72 + 12);  // after "The "
  EXPECT_LT(rect->right(), 72 + 12 * 6);
  EXPECT_LT(rect->top(), 720);  // the baseline runs through it
  EXPECT_GT(rect->bottom(), 720);
  EXPECT_LT(rect->bottom(), 720 + 14);
  EXPECT_EQ(controller.quoteRect(QStringLiteral("   "), 0), std::nullopt);
  EXPECT_EQ(controller.quoteRect(QStringLiteral("not on the page"), 0), std::nullopt);
  EXPECT_EQ(controller.quoteRect(QStringLiteral("CAFE"), 1), std::nullopt);  // the wide page has no text
  EXPECT_EQ(controller.quoteRect(QStringLiteral("CAFE"), 9), std::nullopt);
}

TEST_F(ViewportGeometryTest, PageRectanglesMapToWindowAndScreenAsQtMapsTheView) {
  EXPECT_EQ(controller.fallbackMarkRect(0), QRectF(0, 768, 612, 24));
  EXPECT_EQ(controller.fallbackMarkRect(1), QRectF(0, 776, 2100, 24));
  EXPECT_EQ(controller.fallbackMarkRect(5), std::nullopt);
  EXPECT_EQ(controller.fallbackMarkRect(-1), std::nullopt);

  // At scale 1 and the top of the document the first page starts 8 points down; page y is
  // flipped.
  const QRectF pageRect(100, 600, 200, 50);
  const QRectF viewRect(letterLeft() + 100, 8 + (792 - 650), 200, 50);
  QWidget* viewport = view->viewport();
  const QRectF expectedWindow(viewport->mapTo(window.get(), viewRect.topLeft()), viewRect.size());
  ASSERT_NE(expectedWindow.topLeft(), viewRect.topLeft());
  // Given upside down, the rectangle is normalised first.
  const QRectF flipped(pageRect.right(), pageRect.bottom(), -pageRect.width(), -pageRect.height());
  for (const QRectF& given : {pageRect, flipped})
    expectGeometryNear(controller.windowRect(given, 0).value(), expectedWindow);
  expectGeometryNear(controller.pageWindowRect(0).value(),
                     QRectF(viewport->mapTo(window.get(), QPointF(letterLeft(), 8)), QSizeF(612, 792)));
  EXPECT_EQ(controller.screenPoint(pageRect, 0), viewport->mapToGlobal(viewRect.topRight()));
  EXPECT_EQ(controller.windowRect(pageRect, 5), std::nullopt);
  EXPECT_EQ(controller.pageWindowRect(5), std::nullopt);
  EXPECT_EQ(controller.screenPoint(pageRect, -1), std::nullopt);

  // Zoomed and scrolled, a region dragged over the window maps back to the page rectangle.
  view->setScaleFactor(1.7);
  view->setScrollPosition(view->scrollPosition() + QPointF(37, 150));
  const QRectF dragged = controller.windowRect(pageRect, 0).value();
  const auto region = controller.regionSelection(dragged);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->pageIndex, 0);
  expectGeometryNear(region->pageRect, pageRect, 0.5);
  expectGeometryNear(region->viewRect, dragged.translated(-viewport->mapTo(window.get(), QPoint(0, 0))));
}

TEST_F(ViewportGeometryTest, TooSmallDragsAndSliversOfAPageGiveNoRegion) {
  const QPointF origin = view->viewport()->mapTo(window.get(), QPointF(0, 0));
  const double left = letterLeft();
  ASSERT_GT(left, 45);
  EXPECT_EQ(controller.regionSelection(QRectF(origin + QPointF(left + 100, 100), QSizeF(3, 10))), std::nullopt);
  EXPECT_EQ(controller.regionSelection(QRectF(origin + QPointF(left + 100, 100), QSizeF(10, 3))), std::nullopt);
  // Mostly beside the page: the nearest page is taken, and only 1 point of it is covered.
  EXPECT_EQ(controller.regionSelection(QRectF(origin + QPointF(left - 40, 100), QSizeF(41, 100))), std::nullopt);
  const auto edge = controller.regionSelection(QRectF(origin + QPointF(left - 40, 100), QSizeF(43, 100)));
  ASSERT_TRUE(edge);
  expectGeometryNear(edge->pageRect, QRectF(0, 792 - 192, 3, 100));
  // Centred in the break between two pages (the first ends at 300, the second starts at 308):
  // the nearer page takes it.
  view->setScrollPosition(view->scrollPosition() + QPointF(0, 500));
  const auto between = controller.regionSelection(QRectF(origin + QPointF(left + 100, 298), QSizeF(50, 18)));
  ASSERT_TRUE(between);
  EXPECT_EQ(between->pageIndex, 1);
  EXPECT_NEAR(between->pageRect.height(), 8, 0.01);
  EXPECT_NEAR(between->pageRect.bottom(), 800, 0.01);

  controller.setPdfView(nullptr);
  EXPECT_EQ(controller.regionSelection(QRectF(origin + QPointF(left + 100, 100), QSizeF(100, 100))), std::nullopt);
}

TEST_F(ViewportGeometryTest, RegionImagesFollowTheScaleClampsAndPixelRounding) {
  const struct {
    int page;
    QRectF region;
    double scale;
    double maxPixels;
    QSize pixels;
    double ratio;
  } cases[] = {
      {0, QRectF(90, 90, 300, 100), 2, 1600, QSize(600, 200), 2},
      {1, QRectF(10, 10, 1000, 500), 2, 1600, QSize(1600, 800), 1.6},
      {1, QRectF(10, 10, 2000, 100), 2, 1600, QSize(2000, 100), 1},
      {0, QRectF(10.2, 10, 100.3, 50), 8, 1600, QSize(402, 200), 4},  // at most 4, rounded up
      {0, QRectF(-50, -50, 100, 100), 2, 1600, QSize(100, 100), 2},    // clipped to the page
      {0, QRectF(10, 10, 2.5, 2), 0.5, 1600, QSize(3, 2), 1},          // at least 1
  };
  for (const auto& c : cases) {
    const auto image = controller.renderRegionImage({c.page, c.region, {}}, c.scale, c.maxPixels);
    ASSERT_TRUE(image) << c.region.width();
    EXPECT_EQ(image->size(), c.pixels) << c.region.width();
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), c.ratio) << c.region.width();
    const QRectF clipped = c.region.intersected(QRectF(0, 0, c.page == 1 ? 2100 : 612, c.page == 1 ? 800 : 792));
    EXPECT_NEAR(image->deviceIndependentSize().width(), clipped.width(), 1 / c.ratio) << c.region.width();
  }

  // The black square at (100, 100, 50, 50) lands where page space puts it: the region's top is
  // y 190, so the square spans image rows 80...180 and columns 20...120.
  const QImage image = controller.renderRegionImage({0, QRectF(90, 90, 300, 100), {}}, 2, 1600).value();
  EXPECT_EQ(QColor(image.pixel(70, 130)), QColor(Qt::black));
  for (const QPoint white : {QPoint(10, 10), QPoint(70, 60), QPoint(70, 190), QPoint(140, 130), QPoint(590, 190)}) {
    EXPECT_EQ(QColor(image.pixel(white)), QColor(Qt::white)) << white.x() << "," << white.y();
  }

  EXPECT_EQ(controller.renderRegionImage({0, QRectF(10, 10, 1.5, 50), {}}, 2, 1600), std::nullopt);
  EXPECT_EQ(controller.renderRegionImage({0, QRectF(700, 10, 50, 50), {}}, 2, 1600), std::nullopt);  // off the page
  EXPECT_EQ(controller.renderRegionImage({7, QRectF(10, 10, 50, 50), {}}, 2, 1600), std::nullopt);
}

TEST_F(ViewportGeometryTest, TheSelectionTellsItsPageStartAndPlaceOnScreen) {
  EXPECT_EQ(controller.selectedText(), QString());
  EXPECT_EQ(controller.selectionPageNumber(), std::nullopt);
  EXPECT_EQ(controller.textFromSelectionStart(), std::nullopt);
  EXPECT_EQ(controller.selectionStartPosition(), std::nullopt);
  EXPECT_EQ(controller.selectionScreenRect(), std::nullopt);

  const PdfPageText* text = view->pageText(2);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->text.size(), 1000) << text->text.toStdString();
  select(2, 250, 262);
  EXPECT_EQ(controller.selectedText(), text->text.mid(250, 12).trimmed());
  EXPECT_EQ(controller.selectionPageNumber(), 3);
  EXPECT_EQ(controller.textFromSelectionStart(), (SelectionPageText{3, text->text.mid(250).trimmed()}));
  EXPECT_EQ(controller.selectionStartPosition(), (SelectionStartPosition{3, 0.25}));

  // On screen: the selected characters' boxes through the view.
  const int first = text->charAt(250);
  QRectF box;
  for (int i = first; i < text->charAt(262); ++i)
    box = box.isNull() ? text->chars[i].box : box.united(text->chars[i].box);
  const QRectF pageSpace(box.left(), view->pageSize(2).height() - box.bottom(), box.width(), box.height());
  const QRectF onView = view->convertRectFromPage(pageSpace, 2);
  const QRectF onScreen(view->viewport()->mapToGlobal(onView.topLeft()), onView.size());
  expectGeometryNear(controller.selectionScreenRect().value(), onScreen);

  // A one-character page divides by 1.
  select(3, 0, 1);
  EXPECT_EQ(controller.selectionStartPosition(), (SelectionStartPosition{4, 0.0}));
  EXPECT_EQ(controller.textFromSelectionStart(), (SelectionPageText{4, QStringLiteral("X")}));

  // Starting after the last visible character leaves nothing to read.
  const PdfPageText* trailing = view->pageText(4);
  ASSERT_TRUE(trailing);
  const int lastVisible = int(trailing->text.lastIndexOf(u's'));
  ASSERT_GT(trailing->text.size(), lastVisible + 1) << "the page kept no trailing space";
  select(4, lastVisible + 1, lastVisible + 2);
  EXPECT_EQ(controller.selectionPageNumber(), 5);
  EXPECT_EQ(controller.textFromSelectionStart(), std::nullopt);
  select(4, lastVisible, lastVisible + 1);
  EXPECT_EQ(controller.textFromSelectionStart(), (SelectionPageText{5, QStringLiteral("s")}));
}

TEST_F(ViewportGeometryTest, WithoutAPdfViewTheWebPagesSelectionStandsIn) {
  FakeWebView web;
  controller.setPdfView(nullptr);
  controller.setWebView(&web);
  controller.setWebSelection(QStringLiteral("chosen words"), QStringLiteral("Text before "));
  EXPECT_EQ(controller.selectedText(), QStringLiteral("chosen words"));
  EXPECT_EQ(controller.selectionPageNumber(), std::nullopt);
  EXPECT_EQ(controller.webSelectionPrefix(QStringLiteral("\n  chosen words \t")), QStringLiteral("Text before "));
  EXPECT_EQ(controller.webSelectionPrefix(QStringLiteral("chosen")), std::nullopt);
  controller.setWebSelection(QStringLiteral("chosen words"), QString());
  EXPECT_EQ(controller.webSelectionPrefix(QStringLiteral("chosen words")), std::nullopt);

  // The page's answer arrives later, trimmed; anything but a text is "".
  QStringList received;
  auto collect = [&](const QString& text) { received.append(text); };
  controller.fetchWebSelectionText(collect);
  controller.fetchWebSelectionText(collect);
  ASSERT_EQ(web.scripts, QStringList(2, QStringLiteral("window.getSelection ? window.getSelection().toString() : ''")));
  web.results[0](QVariant(QStringLiteral("  picked text\n")));
  web.results[1](QVariant(42));
  EXPECT_TRUE(received.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(received, (QStringList{QStringLiteral("picked text"), QString()}));

  controller.setWebView(nullptr);
  controller.fetchWebSelectionText(collect);
  EXPECT_EQ(received.size(), 3);
  EXPECT_EQ(received.last(), QString());
}

#include "base/ForegroundWork.h"
#include "platform/pdf/PdfDarkRendering.h"
#include "platform/pdf/views/PdfView.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <optional>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <semaphore>

namespace {
constexpr QSizeF pageSize(300, 400);
const QColor background(0xdd, 0xd4, 0xc4);

// Pages of 300 × 400 points: a title, a line of words and a black square 100 points from the
// bottom-left corner. Longer documents get pages of another size after the first.
PdfDocument writeDocument(int pages, const QString& name = QStringLiteral("view.pdf"), QSizeF laterSize = pageSize) {
  PdfFixtureWriter writer;
  for (int i = 0; i < pages; ++i) {
    const QSizeF size = i == 0 ? pageSize : laterSize;
    PdfFixtureWriter::Page page{size.width(), size.height()};
    page.texts = {{40, 360, 18, QStringLiteral("Page %1").arg(i + 1)},
                  {40, 300, 12, QStringLiteral("alpha beta gamma")}};
    page.fills = {{QRectF(100, 100, 50, 50), Qt::black}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  auto document = PdfDocument::open(path);
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}

class PdfViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setBackgroundColor(background);
    view.resize(400, 500);
    view.show();
  }

  void waitForRendering() {
    ASSERT_TRUE(waitUntil(&view, &PdfView::renderingFinished, [this] { return view.isRenderingComplete(); }));
  }

  QRgb pixelAt(QPointF viewPoint) {
    const QImage image = view.viewport()->grab().toImage();
    return image.pixel(viewPoint.toPoint());
  }

  // The view point of a character's middle on a page.
  QPointF charPoint(int page, int index) {
    const PdfPageText* text = view.pageText(page);
    EXPECT_NE(text, nullptr);
    const QPointF middle = text->chars[index].box.center();
    return view.convertFromPage(QPointF(middle.x(), view.pageSize(page).height() - middle.y()), page);
  }

  void mouse(QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &event);
  }

  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  PdfView view;
};

bool isDarkGrey(QRgb pixel) { return qGray(pixel) < 50; }
bool isLight(QRgb pixel) { return qGray(pixel) > 220; }
}  // namespace

TEST_F(PdfViewTest, DrawsThePagesAndInvertsThemInDarkMode) {
  view.setDocument(writeDocument(12));
  waitForRendering();
  const QPointF square = view.convertFromPage(QPointF(125, 125), 0);
  const QPointF paper = view.convertFromPage(QPointF(20, 20), 0);
  const QPointF surround(view.convertFromPage(QPointF(0, 200), 0).x() - 4, 200);
  EXPECT_TRUE(isDarkGrey(pixelAt(square)));
  EXPECT_TRUE(isLight(pixelAt(paper)));
  EXPECT_EQ(QColor(pixelAt(surround)), background);

  view.setColorInversion(true);
  waitForRendering();
  EXPECT_TRUE(isLight(pixelAt(square)));
  EXPECT_TRUE(isDarkGrey(pixelAt(paper)));
  EXPECT_EQ(QColor(pixelAt(surround)), PdfDarkRendering::apply(background));
}

// Background work makes way from a new document until its first screen is on screen, not longer.
TEST_F(PdfViewTest, BackgroundWorkWaitsForTheFirstDrawingOfANewDocument) {
  // Whether background work still made way while the complete first screen was painted. A
  // painting collects the tiles that arrived since the event loop last turned, so the last of
  // them can complete the screen inside the very painting that shows it.
  struct PaintWatch : QObject {
    PdfView* view = nullptr;
    std::optional<bool> heldWhileShown;
    bool heldAtThisPainting = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !heldWhileShown) {
        heldAtThisPainting = ForegroundWork::busy();
        if (view->isRenderingComplete()) heldWhileShown = heldAtThisPainting;
      }
      return false;
    }
  } watch;
  watch.view = &view;
  view.viewport()->installEventFilter(&watch);
  QObject::connect(&view, &PdfView::renderingFinished, &watch, [&watch, this] {
    if (!watch.heldWhileShown && view.viewport()->testAttribute(Qt::WA_WState_InPaintEvent)) {
      watch.heldWhileShown = watch.heldAtThisPainting;
    }
  });

  ASSERT_FALSE(ForegroundWork::busy());
  view.setDocument(writeDocument(12));
  EXPECT_TRUE(ForegroundWork::busy());
  waitForRendering();
  ASSERT_TRUE(waitUntil([] { return !ForegroundWork::busy(); }));
  EXPECT_EQ(watch.heldWhileShown, std::optional<bool>(true)) << "the painting that shows the first screen goes first";
  view.viewport()->removeEventFilter(&watch);
  QObject::disconnect(&view, &PdfView::renderingFinished, &watch, nullptr);

  view.goToPage(6);
  EXPECT_FALSE(ForegroundWork::busy()) << "scrolling is not a first drawing";
  view.setDocument(writeDocument(3));
  EXPECT_TRUE(ForegroundWork::busy());
  view.setDocument(std::nullopt);
  EXPECT_FALSE(ForegroundWork::busy()) << "a document taken away lets go at once";

  view.hide();
  view.setDocument(writeDocument(3, QStringLiteral("hidden.pdf")));
  waitForRendering();
  EXPECT_FALSE(ForegroundWork::busy()) << "a view nobody sees lets go once its tiles are in";
}

// A painting shows the tiles its workers finished since the event loop last turned, and their
// arrival asks for no painting of its own.
TEST_F(PdfViewTest, APaintingShowsTheTilesDrawnSinceTheEventLoopLastTurned) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  std::optional<bool> completedInPainting;
  QObject::connect(&view, &PdfView::renderingFinished, &view,
                   [this, &completedInPainting] { completedInPainting = view.paintingCollectedTiles(); });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, hangBoundMs));
  view.setDocument(writeDocument(3));
  ASSERT_FALSE(view.renderer().wanted().isEmpty());
  view.viewport()->installEventFilter(&count);
  view.viewport()->repaint();
  ASSERT_EQ(count.paints, 1) << "a painting on request";

  // Painted again and again, the event loop never turning: only a painting can take the tiles.
  const QDeadlineTimer bound(hangBoundMs);
  while (!view.isRenderingComplete() && !bound.hasExpired()) view.viewport()->repaint();
  ASSERT_TRUE(view.isRenderingComplete());
  EXPECT_EQ(completedInPainting, std::optional<bool>(true));
  const int paintsThen = count.paints;

  // The first screen counts as shown after that painting: the work held back goes, the tiles
  // around the screen are drawn, and none of that paints the view again.
  ASSERT_TRUE(waitUntil([] { return !ForegroundWork::busy(); }));
  ASSERT_TRUE(waitUntil([this] { return view.renderer().isIdle(); }));
  EXPECT_GT(view.renderer().cachedTileCount(), 1) << "the tiles below the screen were drawn";
  EXPECT_EQ(count.paints, paintsThen);
  EXPECT_TRUE(isDarkGrey(pixelAt(view.convertFromPage(QPointF(125, 125), 0))));

  // Closer, the page runs on below the screen (at five device pixels a point it is two tiles
  // high, and the tiles asked for ahead reach a view's height below): a tile under it arrives
  // and paints nothing.
  std::counting_semaphore<8> release(0);
  std::atomic<int> heldBack = 0;
  view.setTileWorkerHook([&](const PdfTileKey& key, const PdfRenderCookie&) {
    if (key.row == 0) return;
    ++heldBack;
    release.acquire();
  });
  view.resize(400, 600);
  ASSERT_TRUE(waitUntil([this] { return view.viewport()->height() == 600; }));
  {
    // One request, at the top-left corner: no tile of a place passed on the way is held.
    const PdfView::TileRequestHold hold(view);
    view.setScaleFactor(5);
    view.setScrollPosition(QPointF(0, 0));
  }
  waitForRendering();
  ASSERT_TRUE(waitUntil([&] { return heldBack > 0; })) << "a tile below the screen was asked for";
  QCoreApplication::sendPostedEvents();
  const int paintsShown = count.paints;
  release.release(8);
  ASSERT_TRUE(waitUntil([this] { return view.renderer().isIdle(); }));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(count.paints, paintsShown);
  view.setTileWorkerHook({});
  view.viewport()->removeEventFilter(&count);

  // A painting of part of the view shows what it covers and asks for the rest. The dark tiles
  // wait until the view's pending painting of the whole has been done.
  view.setScaleFactor(1);
  waitForRendering();
  // Shared with the renders: one started before the hook was taken away may reach it late.
  auto drawDark = std::make_shared<std::counting_semaphore<64>>(0);
  view.setTileWorkerHook([drawDark](const PdfTileKey& key, const PdfRenderCookie&) {
    if (key.dark) drawDark->acquire();
  });
  view.setColorInversion(true);
  view.viewport()->repaint();
  view.setTileWorkerHook({});
  drawDark->release(64);
  std::optional<bool> completedInPart;
  QObject::connect(&view, &PdfView::renderingFinished, &view,
                   [this, &completedInPart] { completedInPart = view.paintingCollectedTiles(); });
  const QDeadlineTimer partBound(hangBoundMs);
  while (!view.isRenderingComplete() && !partBound.hasExpired()) view.viewport()->repaint(0, 0, 10, 10);
  ASSERT_TRUE(view.isRenderingComplete());
  EXPECT_EQ(completedInPart, std::optional<bool>(false));
  EXPECT_TRUE(isLight(pixelAt(view.convertFromPage(QPointF(125, 125), 0))));
  ASSERT_TRUE(waitUntil([this] { return view.renderer().isIdle(); }));
}

TEST_F(PdfViewTest, PagesThroughAContinuousColumn) {
  const PdfDocument document = writeDocument(12);
  view.setDocument(document);
  EXPECT_EQ(view.pageCount(), 12);
  EXPECT_EQ(view.currentPageIndex(), 0);
  struct Step {
    std::function<void()> act;
    int page;
  };
  const Step steps[] = {
      {[&] { view.goToPage(2); }, 2},        {[&] { view.goToNextPage(); }, 3},  {[&] { view.goToPreviousPage(); }, 2},
      {[&] { view.goToPage(99); }, 11},      {[&] { view.goToNextPage(); }, 11}, {[&] { view.goToPage(-5); }, 0},
      {[&] { view.goToPreviousPage(); }, 0},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(view.currentPageIndex(), step.page);
    EXPECT_TRUE(view.visiblePages().contains(step.page));
  }
  view.goToPage(5);
  EXPECT_EQ(view.pageAt(view.viewBounds().center(), true), 5);
  // Between two pages there is a page break, on no page.
  const QRectF fifth = view.convertRectFromPage(QRectF(QPointF(0, 0), pageSize), 5);
  EXPECT_EQ(view.pageAt(QPointF(fifth.center().x(), fifth.top() - 2), false), std::nullopt);
  EXPECT_EQ(view.pageAt(QPointF(fifth.center().x(), fifth.top() - 2), true), 5);

  const QPointF point(37.5, 211.25);
  EXPECT_EQ(view.convertToPage(view.convertFromPage(point, 5), 5), point);
  EXPECT_EQ(view.convertToScreen(QPointF(3, 4)), QPointF(view.viewport()->mapToGlobal(QPoint(3, 4))));

  // Installing the document already shown keeps the place.
  const QPointF place = view.scrollPosition();
  view.setDocument(document);
  EXPECT_EQ(view.scrollPosition(), place);
  view.setDocument(std::nullopt);
  EXPECT_EQ(view.pageCount(), 0);
  EXPECT_EQ(view.currentPageIndex(), std::nullopt);
}

TEST_F(PdfViewTest, ScalesWithinItsLimitsAroundTheMiddle) {
  view.setDocument(writeDocument(12));
  view.setMinScaleFactor(0.5);
  view.setMaxScaleFactor(3);
  QSignalSpy scaled(&view, &PdfView::scaleChanged);
  struct Case {
    double asked;
    double scale;
  };
  for (const Case& c : {Case{2, 2}, Case{10, 3}, Case{0.1, 0.5}, Case{1.25, 1.25}}) {
    view.goToPage(4);
    view.setScrollPosition(view.scrollPosition() + QPointF(0, 37));
    const QPointF middle = view.viewBounds().center();
    const auto page = view.pageAt(middle, true);
    ASSERT_TRUE(page.has_value());
    const QPointF before = view.convertToPage(middle, *page);
    view.setScaleFactor(c.asked);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), c.scale);
    EXPECT_FALSE(view.autoScales());
    // The page point under the middle stays there (to a pixel).
    const QPointF after = view.convertFromPage(before, *page);
    EXPECT_NEAR(after.x(), middle.x(), 1.0) << c.asked;
    EXPECT_NEAR(after.y(), middle.y(), 1.0) << c.asked;
  }
  EXPECT_EQ(scaled.size(), 4);

  view.setAutoScales(true);
  const double fit = (view.viewport()->width() - 2 * PdfPageLayout::pageBreakMargin) / pageSize.width();
  EXPECT_DOUBLE_EQ(view.scaleFactorForSizeToFit(), fit);
  EXPECT_DOUBLE_EQ(view.scaleFactor(), fit);
  view.resize(500, 500);
  EXPECT_DOUBLE_EQ(view.scaleFactor(), (view.viewport()->width() - 2 * PdfPageLayout::pageBreakMargin) / 300.0);
}

TEST_F(PdfViewTest, PinchingFromAutoScaleFixesLimitsAroundTheFit) {
  view.resize(200, 500);  // narrow enough that 6 × fit stays below 6
  view.setDocument(writeDocument(3));
  view.setAutoScales(true);
  const double fit = view.scaleFactorForSizeToFit();
  ASSERT_LT(6 * fit, 6);
  view.magnify(0.5, view.viewBounds().center());
  EXPECT_FALSE(view.autoScales());
  EXPECT_DOUBLE_EQ(view.minScaleFactor(), fit * 0.5);
  EXPECT_DOUBLE_EQ(view.maxScaleFactor(), 6.0);  // never below 6
  EXPECT_NEAR(view.scaleFactor(), fit * 1.5, 1e-9);
  view.magnify(100, QPointF(10, 10));
  EXPECT_DOUBLE_EQ(view.scaleFactor(), 6.0);
  // Ctrl+wheel zooms the same way, a tenth a notch.
  QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_NEAR(view.scaleFactor(), 5.4, 1e-9);
}

TEST_F(PdfViewTest, ReportsGeometryOnlyForRealChangesAndEveryScroll) {
  view.setDocument(writeDocument(12));
  view.setScaleFactor(1);
  QSignalSpy geometry(&view, &PdfView::geometryChanged);
  QSignalSpy scrolled(&view, &PdfView::scrolled);
  view.setScaleFactor(1.0005);
  EXPECT_EQ(geometry.size(), 0);
  view.setScaleFactor(1.01);
  EXPECT_EQ(geometry.size(), 1);
  view.resize(401, 500);
  EXPECT_EQ(geometry.size(), 2);
  view.resize(401, 500);
  EXPECT_EQ(geometry.size(), 2);

  scrolled.clear();
  view.setScrollPosition(view.scrollPosition() + QPointF(0, 100));
  EXPECT_EQ(scrolled.size(), 1);
  EXPECT_EQ(geometry.size(), 2);  // a scroll is not a change of geometry
  // A wheel turn at the very top still reports.
  view.setScrollPosition(QPointF(view.scrollPosition().x(), 0));
  scrolled.clear();
  QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_EQ(view.scrollPosition().y(), 0);
  EXPECT_EQ(scrolled.size(), 1);
}

TEST_F(PdfViewTest, SelectsTextByDraggingAndWordsByDoubleClickAndCopiesIt) {
  view.setDocument(writeDocument(3));
  view.setScaleFactor(1.5);
  const PdfPageText* text = view.pageText(0);
  ASSERT_NE(text, nullptr);
  const int alpha = int(text->text.indexOf(QStringLiteral("alpha")));
  ASSERT_GE(alpha, 0);
  const int a = text->charAt(alpha);
  QSignalSpy changed(&view, &PdfView::selectionChanged);
  // From the left half of "a" of alpha to the right half of the "a" ending beta.
  drag(charPoint(0, a) - QPointF(2, 0), charPoint(0, a + 9) + QPointF(2, 0));
  EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta"));
  EXPECT_GE(changed.size(), 1);

  const QPointF gamma = charPoint(0, a + 13);
  mouse(QEvent::MouseButtonPress, gamma, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, gamma, Qt::NoButton);
  QMouseEvent twice(QEvent::MouseButtonDblClick, gamma, view.viewport()->mapToGlobal(gamma), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &twice);
  EXPECT_EQ(view.selectedText(), QStringLiteral("gamma"));

  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QCoreApplication::sendEvent(&view, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("gamma"));

  // Across a page break, the pages' texts joined by a blank line.
  const int pageWord = text->charAt(int(text->text.indexOf(QStringLiteral("Page"))));
  drag(charPoint(0, a + 11) - QPointF(2, 0), charPoint(1, pageWord + 4) + QPointF(20, 0));
  EXPECT_TRUE(view.selectedText().startsWith(QStringLiteral("gamma")));
  EXPECT_TRUE(view.selectedText().contains(QStringLiteral("\n\nPage 2")));
}

TEST_F(PdfViewTest, ANoteHandlerCanTakeAClickBeforeSelectionStarts) {
  view.setDocument(writeDocument(3));
  view.setScaleFactor(1);
  bool takes = true;
  QList<std::pair<int, QPointF>> clicks;
  view.setNoteClickHandler([&](int page, QPointF pagePoint, QPoint) {
    clicks.append({page, pagePoint});
    return takes;
  });
  const QPointF start = view.convertFromPage(QPointF(45, 303), 0);
  const QPointF end = view.convertFromPage(QPointF(200, 303), 0);
  drag(start, end);
  ASSERT_EQ(clicks.size(), 1);
  EXPECT_EQ(clicks[0].first, 0);
  EXPECT_NEAR(clicks[0].second.x(), 45, 1);
  EXPECT_NEAR(clicks[0].second.y(), 303, 1);
  EXPECT_TRUE(view.selection().isEmpty());

  takes = false;
  drag(start, end);
  EXPECT_EQ(clicks.size(), 2);
  EXPECT_FALSE(view.selection().isEmpty());
}

TEST_F(PdfViewTest, LongDocumentsGetTheirPageSizesFromTheBackground) {
  // The first page is small, all later ones wide: until every size is read the column
  // assumes the first page's size.
  view.setDocument(writeDocument(70, QStringLiteral("long.pdf"), QSizeF(600, 300)));
  QSignalSpy laidOut(&view, &PdfView::layoutChanged);
  EXPECT_EQ(view.pageSize(5), pageSize);
  ASSERT_TRUE(waitUntil([&] { return !laidOut.isEmpty(); }));
  EXPECT_EQ(view.pageSize(0), pageSize);
  EXPECT_EQ(view.pageSize(5), QSizeF(600, 300));
  const double m = PdfPageLayout::pageBreakMargin;
  EXPECT_DOUBLE_EQ(view.documentSize().height(), (400 + 69 * 300) * view.scaleFactor() + 71 * m);
}

TEST_F(PdfViewTest, SizesArrivingAboveTheViewportLeaveWhatIsShownInPlace) {
  view.setDocument(writeDocument(70, QStringLiteral("long-scrolled.pdf"), QSizeF(600, 300)));
  QSignalSpy laidOut(&view, &PdfView::layoutChanged);
  // Far down before the sizes are read: every page above is laid out with a wrong height.
  view.goToPage(40);
  const QPointF top(view.viewport()->width() / 2.0, 0);
  const auto page = view.pageAt(top, true);
  ASSERT_TRUE(page);
  const QPointF before = view.convertToPage(top, *page);
  ASSERT_TRUE(waitUntil([&] { return !laidOut.isEmpty(); }));
  EXPECT_EQ(view.pageSize(5), QSizeF(600, 300));
  EXPECT_EQ(view.pageAt(top, true), page);
  EXPECT_NEAR(view.convertToPage(top, *page).y(), before.y(), 0.5);
}

TEST_F(PdfViewTest, AClickOnALinkFollowsItAndSelectsNothing) {
  // Four pages; the first has a link to the third page 300 points up, one to a web page and one
  // to a local file.
  PdfFixtureWriter writer;
  for (int i = 0; i < 4; ++i) {
    PdfFixtureWriter::Page page{pageSize.width(), pageSize.height()};
    page.texts = {{40, 300, 12, QStringLiteral("alpha beta gamma")}};
    writer.pages.append(page);
  }
  writer.pages[0].links = {{QRectF(40, 100, 80, 16), 2, 300, QString()},
                           {QRectF(140, 100, 80, 16), -1, 0, QStringLiteral("https://example.org/page")},
                           {QRectF(240, 100, 40, 16), -1, 0, QStringLiteral("file:///etc/passwd")}};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("links.pdf"));
  writer.write(path);
  view.setDocument(PdfDocument::open(path).value());
  view.setScaleFactor(1);
  QSignalSpy handedOut(&view, &PdfView::externalLinkRequested);
  const auto click = [&](QPointF pagePoint) {
    const QPointF point = view.convertFromPage(pagePoint, 0);
    mouse(QEvent::MouseButtonPress, point, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, point, Qt::NoButton);
  };
  const auto hover = [&](QPointF pagePoint) {
    mouse(QEvent::MouseMove, view.convertFromPage(pagePoint, 0), Qt::NoButton);
    return view.viewport()->cursor().shape();
  };

  EXPECT_EQ(hover(QPointF(180, 108)), Qt::PointingHandCursor);
  EXPECT_EQ(hover(QPointF(60, 303)), Qt::IBeamCursor);

  click(QPointF(180, 108));
  ASSERT_EQ(handedOut.size(), 1);
  EXPECT_EQ(handedOut.first().first().toUrl(), QUrl(QStringLiteral("https://example.org/page")));
  EXPECT_TRUE(view.selection().isEmpty());
  click(QPointF(260, 108));  // file: is never handed out
  EXPECT_EQ(handedOut.size(), 1);
  EXPECT_EQ(view.currentPageIndex(), 0);

  QSignalSpy jumping(&view, &PdfView::internalLinkFollowing);
  QObject::connect(&view, &PdfView::internalLinkFollowing, &view,
                   [&] { EXPECT_EQ(view.currentPageIndex(), 0) << "said before the view moves"; });
  click(QPointF(60, 108));
  EXPECT_NEAR(view.convertFromPage(QPointF(0, 300), 2).y(), 0, 1);
  EXPECT_TRUE(view.selection().isEmpty());
  EXPECT_EQ(handedOut.size(), 1);
  EXPECT_EQ(jumping.size(), 1);
}

// An image claiming a width no pixmap can hold makes the engine give up on the page: the page
// says so in its place instead of staying blank, and its neighbour is drawn as usual.
TEST_F(PdfViewTest, APageTheEngineCannotDrawSaysWhyOnThePage) {
  PdfFixtureWriter writer;
  for (int i = 0; i < 2; ++i) {
    PdfFixtureWriter::Page page{pageSize.width(), pageSize.height()};
    page.fills = {{QRectF(100, 100, 50, 50), Qt::black}};
    writer.pages.append(page);
  }
  writer.pages[0].fills.clear();
  writer.pages[0].images = {{QRectF(20, 20, 260, 40), Qt::red, 8, 1'500'000'000}};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("too-wide.pdf"));
  writer.write(path);
  view.setDocument(PdfDocument::open(path).value());
  waitForRendering();

  const std::optional<QString> sentence = view.undrawnPageSentence(0);
  ASSERT_TRUE(sentence);
  EXPECT_TRUE(sentence->startsWith(QStringLiteral("Page 1 could not be drawn: "))) << sentence->toStdString();
  EXPECT_GT(sentence->size(), QStringLiteral("Page 1 could not be drawn: ").size() + 3);
  EXPECT_FALSE(sentence->contains(QStringLiteral("Could not draw page")));
  EXPECT_FALSE(view.undrawnPageSentence(1));

  // The sentence is drawn across the middle of the first page's visible part, where the
  // page is otherwise blank paper.
  const QImage shot = view.viewport()->grab().toImage();
  const QRect page = QRectF(view.convertFromPage(QPointF(0, pageSize.height()), 0),
                            view.convertFromPage(QPointF(pageSize.width(), 0), 0))
                         .normalized()
                         .toRect()
                         .intersected(shot.rect());
  int ink = 0;
  for (int y = page.top(); y <= page.bottom(); ++y) {
    for (int x = page.left() + 2; x < page.right() - 2; ++x) {
      if (qGray(shot.pixel(x, y)) < 180) ++ink;
    }
  }
  EXPECT_GT(ink, 20);
}

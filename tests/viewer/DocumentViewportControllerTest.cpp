/*
 * Checks what DocumentViewportController reports about the view attached to it: page and zoom
 * labels, scroll ratios, centred regions, thumbnails and its change signals. A test attaches a
 * real PdfView or a FakeWebView, moves it, and reads the controller back; for web views the
 * position arrives as ratios through updateWebViewport(). The viewportChanged signal is throttled
 * to one post per 0.12 s, and the tests step over that interval with advance() on the fixture's
 * clock instead of waiting.
 */
#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds this through the argument's namespace, so it stays outside the unnamed one; a
// failed comparison then prints text such as "p.1/12 50%".
void PrintTo(const ViewportStatusLabels& labels, std::ostream* out) {
  *out << labels.pageText.toStdString() << " " << labels.zoomText.toStdString();
}

namespace {
using ViewportUnderTest = TestViewportController;

class DocumentViewportControllerTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
  }
  void TearDown() override {
    // The view is destroyed while the controller still exists. A test that has already reset it is
    // fine, as resetting an empty pointer does nothing.
    view.reset();
    ManualClockTest::TearDown();
  }

  // Scrolls the view so that the given 0-based page fills its middle.
  void showPageInTheMiddle(int index) {
    // The whole page is converted into view coordinates, where its centre can be compared with the
    // centre of the visible area.
    const QRectF page = view->convertRectFromPage(QRectF(QPointF(0, 0), view->pageSize(index)), index);
    // The distance between the two centres is added to the current position: a page centre 450
    // below the view's centre scrolls 450 further down. The x position stays.
    view->setScrollPosition(view->scrollPosition() + QPointF(0, page.center().y() - view->viewBounds().center().y()));
  }

  ViewportUnderTest controller;
  std::unique_ptr<PdfView> view;
};
}  // namespace

TEST_F(DocumentViewportControllerTest, LabelsTellThePageAndZoomOfWhateverIsAttached) {
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.--", "--%"}));
  EXPECT_EQ(controller.currentPageNumber(), std::nullopt);

  controller.setPdfView(view.get());
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.--", "--%"}));  // no document yet

  view->setDocument(letterPages(12));
  view->setScaleFactor(0.5);
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.1/12", "50%"}));
  // Index 2 is page number 3; the controller's numbers start at 1.
  showPageInTheMiddle(2);
  // The zoom changes after the scroll, and page 3 must still be the current one. The label rounds
  // to whole percent: 125.6 becomes 126.
  view->setScaleFactor(1.256);
  EXPECT_EQ(controller.currentPageNumber(), 3);
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.3/12", "126%"}));
  EXPECT_TRUE(controller.currentPageText().value_or(QString()).contains(QStringLiteral("Page 3 of the fixture")));

  FakeWebView web;
  web.zoom = 1.25;
  controller.setPdfView(nullptr);
  controller.setWebView(&web);
  controller.setWebPageCount(12);
  // The first argument is the centre ratio, the second the scroll ratio. With 12 pages a centre of
  // 0.2 lies 2.4 slices down, which is inside the third. The label starts with "c." here, while
  // the marked paging used further down gives "p.".
  controller.updateWebViewport(0.2, 0.2);
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"c.3/12", "125%"}));
  EXPECT_EQ(controller.currentPageText(), std::nullopt);
}

TEST_F(DocumentViewportControllerTest, WebPagesAreEvenSlicesOfTheScrollHeight) {
  FakeWebView web;
  controller.setWebView(&web);
  struct Case {
    int pages;
    double centre;
    int page;
  };
  // The page is the slice that holds the centre: 0.55 of 10 is 5.5, so page 6, and 0.999 of 4 is
  // 3.996, so page 4. A centre of 1.0 would land on page 11 and is held to 10, and no pages at all
  // still reads as page 1.
  const Case cases[] = {{0, 0.7, 1}, {10, 1.0, 10}, {10, 0.05, 1}, {10, 0.55, 6}, {4, 0.999, 4}, {10, 7.0, 10}};
  for (const Case& c : cases) {
    controller.setWebPageCount(c.pages);
    controller.updateWebViewport(c.centre, 0.5);
    EXPECT_EQ(controller.currentPageNumber(), c.page) << c.pages << " " << c.centre;
  }
  EXPECT_DOUBLE_EQ(controller.webCenterRatio(), 1.0);  // 7 is held to the end
  // Both ratios are held to 0 to 1, so -3 becomes 0 and 4 becomes 1. With a web view attached,
  // currentScrollRatio() gives the web scroll ratio.
  controller.updateWebViewport(-3, 4);
  EXPECT_DOUBLE_EQ(controller.webCenterRatio(), 0.0);
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 1.0);

  // A new web view starts from the top again.
  FakeWebView other;
  controller.setWebView(&other);
  EXPECT_DOUBLE_EQ(controller.webScrollRatio(), 0.0);
  EXPECT_DOUBLE_EQ(controller.webCenterRatio(), 0.0);
}

TEST_F(DocumentViewportControllerTest, ABurstOfPostsGivesOneAtOnceAndOneTrailingWithTheLatestView) {
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  // Ten posts 5 ms apart take the clock to 0.05 s, well inside the interval the first one opened,
  // so the other nine fold into one trailing post.
  for (int i = 0; i < 10; ++i) {
    controller.postViewportChanged();
    advance(0.005);
  }
  EXPECT_EQ(posts.size(), 1);
  controller.setPdfView(view.get());  // the trailing post carries the view attached by then
  advance(0.069);                      // 0.119 s after the first post
  EXPECT_EQ(posts.size(), 1);
  // This reaches 0.12 s, when the trailing post is due.
  advance(0.001);
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0][0].value<QObject*>(), nullptr);
  EXPECT_EQ(posts[1][0].value<QObject*>(), view.get());
  // The trailing post was the last one pending, so more time brings no third.
  advance(1);
  EXPECT_EQ(posts.size(), 2);

  // After a quiet interval the next post goes out at once, and a direct post cancels a
  // pending trailing one.
  controller.postViewportChanged();
  EXPECT_EQ(posts.size(), 3);
  // The post at 0.05 s falls inside the interval and waits until 0.12 s; the clock then stands at
  // 0.15 s.
  advance(0.05);
  controller.postViewportChanged();
  advance(0.1);
  EXPECT_EQ(posts.size(), 4);  // trailing at 0.12 s
  // Now 0.35 s, which is 0.23 s after the trailing post, so the next one goes out directly and
  // leaves nothing behind it.
  advance(0.2);
  controller.postViewportChanged();
  EXPECT_EQ(posts.size(), 5);
  advance(1);
  EXPECT_EQ(posts.size(), 5);
}

TEST_F(DocumentViewportControllerTest, AttachedPdfViewReportsGeometryAtOnceAndTheViewportThrottled) {
  view->setDocument(letterPages(12));
  QSignalSpy geometry(&controller, &DocumentViewportController::viewportGeometryChanged);
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  controller.setPdfView(view.get());
  controller.setPdfView(view.get());  // the same view again changes nothing
  // Neither this call nor the repeated attach may connect a second time, or the five scrolls below
  // would report more than five geometry changes.
  controller.observeClipViewBounds();
  // The clock stands still during the loop, so the throttled signal shows one post now and one at
  // 0.12 s, while the geometry signal fires for each scroll.
  for (int i = 1; i <= 5; ++i) view->setScrollPosition(QPointF(view->scrollPosition().x(), i * 40));
  EXPECT_EQ(geometry.size(), 5);
  EXPECT_EQ(geometry[0][0].value<QObject*>(), view.get());
  EXPECT_EQ(posts.size(), 1);
  advance(0.12);
  EXPECT_EQ(posts.size(), 2);
  view->setScaleFactor(view->scaleFactor() * 1.5);
  // At least one more, since a single change of scale may report its geometry more than once.
  EXPECT_GE(geometry.size(), 6);

  // A detached view reports nothing.
  controller.setPdfView(nullptr);
  // Counted after the detach, so that a signal sent by detaching itself would not disturb the
  // comparison.
  const qsizetype before = geometry.size();
  view->setScrollPosition(view->scrollPosition() + QPointF(0, 300));
  EXPECT_EQ(geometry.size(), before);
}

TEST_F(DocumentViewportControllerTest, DarkRenderingFollowsTheFlagOntoTheAttachedView) {
  view->setDocument(letterPages(2));
  controller.setPdfView(view.get());
  EXPECT_FALSE(view->colorInversion());
  controller.setDarkModeRenderingEnabled(true);
  EXPECT_TRUE(view->colorInversion());

  // A newly attached view gets the dark look; the one it replaced keeps what it had.
  PdfView second;
  // Attaching hands the current flag to the new view; no new call to set the flag is needed.
  controller.setPdfView(&second);
  EXPECT_TRUE(second.colorInversion());
  controller.setDarkModeRenderingEnabled(false);
  EXPECT_FALSE(second.colorInversion());
  // The replaced view is out of reach, so turning the flag off leaves it dark.
  EXPECT_TRUE(view->colorInversion());
  // Setting the flag to its value touches nothing, even a view changed behind its back.
  second.setColorInversion(true);
  controller.setDarkModeRenderingEnabled(false);
  EXPECT_TRUE(second.colorInversion());
}

TEST_F(DocumentViewportControllerTest, AViewThatGoesAwayLeavesNothingAttached) {
  view->setDocument(letterPages(3));
  controller.setPdfView(view.get());
  EXPECT_EQ(controller.pdfView(), view.get());
  // The view is destroyed without a word to the controller, which has to notice by itself; reading
  // a stale pointer in the calls below would crash.
  view.reset();
  EXPECT_EQ(controller.pdfView(), nullptr);
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.--", "--%"}));
  EXPECT_EQ(controller.centeredPageRegion(220, 60), std::nullopt);
  EXPECT_EQ(controller.pageThumbnail(0, 1.5, 1600), std::nullopt);
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  // A post still goes out with nothing attached, and it carries a null view.
  controller.postViewportChanged();
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0][0].value<QObject*>(), nullptr);
}

TEST_F(DocumentViewportControllerTest, WebReportsPostOnlyForRealMoves) {
  FakeWebView web;
  controller.setWebView(&web);
  controller.setWebPageCount(10);
  // The starting point is page 4 of 10 and a scroll of 0.30. The spy is made afterwards, so posts
  // from attaching do not count.
  controller.updateWebViewport(0.31, 0.30);
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  struct Case {
    double centre;
    double scroll;
    bool posts;
  };
  // The order matters, as each case starts from what the one before left behind. A centre of 0.40
  // is slice 4 of 10, so page 5, and the new page posts by itself; the last case then moves the
  // scroll from 0.3006 to 0.3020 on that page.
  const Case cases[] = {
      {0.31, 0.3004, false},  // same page, scroll moved 0.0004
      {0.40, 0.3006, true},   // next logical page, barely scrolled
      {0.40, 0.3020, true},   // same page, scrolled 0.0014
  };
  for (const Case& c : cases) {
    advance(1);  // clear of the throttle
    posts.clear();
    controller.updateWebViewport(c.centre, c.scroll);
    EXPECT_EQ(posts.size(), c.posts ? 1 : 0) << c.centre << " " << c.scroll;
  }
}

// The status figures follow a web view that never scrolls: attaching it (a fixed page at its top
// reports no move) and zooming it are news of their own.
TEST_F(DocumentViewportControllerTest, AttachingAndZoomingAWebViewPostWithoutAScroll) {
  DocumentViewportWebLink link(controller);
  FakeWebView web;
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  link.attachWebView(&web, 4, WebDocumentContent::Paging::marked, true);
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"p.1/4", "100%"}));
  advance(1);
  link.attachWebView(&web, 4, WebDocumentContent::Paging::marked, true);
  EXPECT_EQ(posts.size(), 1) << "the same view attached again is no news";
  // The zoom carries over from step to step. The second zoom in is there so that the reset has
  // something to undo.
  const struct {
    void (DocumentViewportController::*zoom)();
    const char* figure;
  } steps[] = {{&DocumentViewportController::zoomIn, "115%"},
               {&DocumentViewportController::zoomOut, "100%"},
               {&DocumentViewportController::zoomIn, "115%"},
               {&DocumentViewportController::resetZoom, "100%"}};
  for (const auto& step : steps) {
    // A second takes the clock past the interval, so the post of this step comes at once and not
    // as a trailing one.
    advance(1);
    posts.clear();
    (controller.*step.zoom)();
    EXPECT_EQ(posts.size(), 1) << step.figure;
    EXPECT_EQ(controller.viewportStatusLabels().zoomText, step.figure);
  }
}

TEST_F(DocumentViewportControllerTest, ScrollRatioRunsFromTopToEnd) {
  view->setDocument(letterPages(12));
  controller.setPdfView(view.get());
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 0.0);
  // Far beyond the end; the view holds the position to its last possible one, which makes the
  // ratio exactly 1.
  view->setScrollPosition(QPointF(0, 1e9));
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 1.0);
  EXPECT_EQ(controller.currentPageNumber(), 12);
  // The ratio runs over the document's height less the visible height, since the top of the view
  // cannot scroll further than that.
  const double maxScroll = view->documentSize().height() - view->viewBounds().height();
  view->setScrollPosition(QPointF(0, std::round(maxScroll / 4)));
  // Near and not equal, because the position was rounded to a whole number.
  EXPECT_NEAR(controller.currentScrollRatio(), 0.25, 0.001);
}

TEST_F(DocumentViewportControllerTest, CentredRegionStaysOnThePage) {
  view->setDocument(letterPages(3));
  view->setScaleFactor(1);
  controller.setPdfView(view.get());
  showPageInTheMiddle(1);
  // The view's centre in page coordinates, which is where the region has to be centred as well.
  const QPointF centre = view->convertToPage(view->viewBounds().center(), 1);
  const auto region = controller.centeredPageRegion(220, 60);
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(region->pageIndex, 1);
  EXPECT_NEAR(region->rect.center().x(), centre.x(), 1e-9);
  EXPECT_NEAR(region->rect.center().y(), centre.y(), 1e-9);
  EXPECT_DOUBLE_EQ(region->rect.width(), 220);
  EXPECT_DOUBLE_EQ(region->rect.height(), 60);

  // Larger than the page: the whole page. Near the page's top: held inside it.
  EXPECT_EQ(controller.centeredPageRegion(5000, 5000), (PageRegion{1, QRectF(0, 0, 612, 792)}));
  const QRectF page = view->convertRectFromPage(QRectF(0, 0, 612, 792), 1);
  // This puts the view's centre 5 below the page's top edge. A region 60 high centred there would
  // stick out 25 above the page, so it has to be pushed down.
  view->setScrollPosition(view->scrollPosition() + QPointF(0, page.top() + 5 - view->viewBounds().center().y()));
  const auto top = controller.centeredPageRegion(220, 60);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->pageIndex, 1);
  // Page coordinates grow upwards from the bottom, while QRectF::top() is the smaller y. A region
  // touching the page's upper edge covers 732 to 792, so its top() is 732.
  EXPECT_DOUBLE_EQ(top->rect.top(), 792 - 60);
}

TEST_F(DocumentViewportControllerTest, ThumbnailsTakeTheScaleWithinOneToFourAndTheWidthCap) {
  view->setDocument(letterPages(2));
  controller.setPdfView(view.get());
  struct Case {
    int page;
    double scale;
    double maxWidth;
    std::optional<QSize> size;
  };
  // A page is 612 by 792. Scale 1.5 gives 918 by 1188. Scale 10 is held to 4, which would be 2448
  // wide, so the cap of 1600 sets the scale at about 2.614 and the height at 2071. Scale 0.5 is
  // raised to 1. A page outside 0 to 1 or a cap of 0 gives no image.
  const Case cases[] = {
      {0, 1.5, 1600, QSize(918, 1188)}, {1, 10, 1600, QSize(1600, 2071)}, {0, 0.5, 1600, QSize(612, 792)},
      {2, 1.5, 1600, std::nullopt},     {-1, 1.5, 1600, std::nullopt},    {0, 1.5, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto image = controller.pageThumbnail(c.page, c.scale, c.maxWidth);
    EXPECT_EQ(image ? std::optional<QSize>(image->size()) : std::nullopt, c.size) << c.page << " " << c.scale;
  }
}

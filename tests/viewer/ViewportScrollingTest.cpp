/*
 * Drives one viewport controller against two kinds of document: a real PdfView laid out in memory,
 * and a fake web view that records the scripts it is asked to run. PDF tests read the result back
 * as scroll position and scale. Web tests compare script text, because no page is there to execute
 * it, and play the page's answer by calling the stored result callbacks. Time is a manual clock,
 * so glides, animations, auto-scroll and delayed notifications move on when a test advances it.
 * The script builders are checked first on their own, since the web tests then use them as
 * expected values.
 */
#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "viewer/WebScripts.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// Starts each test with twelve letter pages in a 1000 × 800 view at scale 1. The document and
// scale are set before the controller is attached, so a test begins with a laid-out view.
class ViewportScrollingTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    view = std::make_unique<PdfView>();
    view->resize(1000, 800);
    view->show();
    view->setDocument(letterPages(12));
    view->setScaleFactor(1);
    controller.setPdfView(view.get());
  }
  void TearDown() override {
    // The view goes first, while the controller and the clock fixture still exist.
    view.reset();
    ManualClockTest::TearDown();
  }

  // Grows toward the end of the document: 0 is the top, and document height minus view height is
  // the last position.
  double y() const { return view->scrollPosition().y(); }
  // One tick of a 60-per-second timer.
  void tick() { clock.advance(DocumentViewportController::keyboardScrollTickInterval); }

  TestViewportController controller;
  std::unique_ptr<PdfView> view;
};

// The fake keeps scripts in the order they ran and, for scripts whose answer matters, a list of
// callbacks that a test calls with whatever the page is supposed to return.
class WebViewportTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    controller.setWebView(&web);
  }
  // With no script run it gives a null string, so a comparison fails normally instead of last()
  // being called on an empty list.
  QString lastScript() const { return web.scripts.isEmpty() ? QString() : web.scripts.last(); }

  TestViewportController controller;
  FakeWebView web;
};

// Shared head of the ratio scripts, cut off right before the number, so a test appends the ratio
// and the rest. The inner Math.max gives 0 instead of a negative range when the page is shorter
// than its window.
const QString ratioScriptStart = QStringLiteral(
    "(() => {\n  const root = document.scrollingElement || document.documentElement;\n"
    "  const maxScroll = Math.max(0, root.scrollHeight - window.innerHeight);\n"
    "  window.scrollTo({top: maxScroll * ");
}  // namespace

TEST(WebScripts, NumbersReadBackExactlyAndAlwaysLookLikeDecimals) {
  const std::pair<double, const char*> cases[] = {
      {1, "1.0"},
      {-1, "-1.0"},
      {0.9, "0.9"},
      {0.25, "0.25"},
      {-32, "-32.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {std::nan(""), "0.0"},
      {std::numeric_limits<double>::infinity(), "0.0"},
      {0.0001, "0.0001"},
      {5e-05, "5e-05"},
      {-1.5e-07, "-1.5e-07"},
      {0.00012, "0.00012"},
      {0, "0.0"},
      {1e15, "1000000000000000.0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(WebScripts::number(value), QLatin1String(text)) << value;
}

// Quotes, backslashes, newlines and tabs are escaped; the slash in a closing tag, umlauts and
// U+2028 pass through unchanged.
TEST(WebScripts, StringLiteralsAreJson) {
  const std::pair<QString, QString> cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"\\ </script>\n\ttab", "\"say \\\"hi\\\"\\\\ </script>\\n\\ttab\""},
      {QString::fromUtf8("Grüße \u2028"), QString::fromUtf8("\"Grüße \u2028\"")},
  };
  for (const auto& [text, literal] : cases)
    EXPECT_EQ(WebScripts::javaScriptStringLiteral(text), literal) << text.toStdString();
}

TEST(WebScripts, TextsAreThoseThePageUnderstands) {
  // Fraction and direction stay separate factors, and the window height is read in the page when
  // the script runs, so the controller need not know it.
  EXPECT_EQ(WebScripts::pageStep(0.9, -1.0),
            "window.scrollBy({top: window.innerHeight * 0.9 * -1.0, left: 0, behavior: 'smooth'});");
  EXPECT_EQ(WebScripts::scrollToRatio(0.75, true), ratioScriptStart + "0.75, behavior: 'smooth'});\n})();");
  EXPECT_EQ(WebScripts::scrollToRatio(0, false), ratioScriptStart + "0.0, behavior: 'auto'});\n})();");
  // After jumping, this script measures the range again and returns the ratio actually reached, or
  // 0 if nothing can scroll. The controller takes that answer over in restoreWebScrollRatio.
  EXPECT_EQ(WebScripts::restoreScrollRatio(0.5),
            ratioScriptStart +
                "0.5, behavior: 'auto'});\n  const actualMax = Math.max(0, root.scrollHeight - window.innerHeight);\n"
                "  return actualMax > 0 ? root.scrollTop / actualMax : 0;\n})();");
  EXPECT_EQ(WebScripts::scrollByDistance(-32, false), "window.scrollBy({top: -32.0, left: 0, behavior: 'auto'});");
  // Returns false when the page has no element for that line. replaceState puts the line in the
  // address without adding a history entry.
  EXPECT_EQ(WebScripts::scrollToCodeLine(12),
            "(() => {\n  const target = document.getElementById('L12');\n  if (!target) return false;\n"
            "  target.scrollIntoView({block: 'center', behavior: 'smooth'});\n"
            "  history.replaceState(null, '', '#L12');\n  return true;\n})();");
}

TEST_F(WebViewportTest, LogicalPagesAreFractionsOfTheScrollHeight) {
  struct Case {
    int pages;
    int index;
    QString script;  // empty: nothing runs
  };
  // The ratio is index / (pages − 1) with the index clamped first: 3 of 5 gives 3 / 4 = 0.75, 9
  // becomes 4 and gives 1.0, −2 becomes 0. A single page gives 0.0, where the plain formula would
  // divide by zero, and zero pages run no script.
  const Case cases[] = {
      {5, 3, ratioScriptStart + "0.75, behavior: 'smooth'});\n})();"},
      {5, 9, ratioScriptStart + "1.0, behavior: 'smooth'});\n})();"},
      {5, -2, ratioScriptStart + "0.0, behavior: 'smooth'});\n})();"},
      {1, 3, ratioScriptStart + "0.0, behavior: 'smooth'});\n})();"},
      {0, 3, QString()},
  };
  for (const Case& c : cases) {
    // Cleared each round so that the whole list can be compared, which also catches a second,
    // unwanted script.
    web.scripts.clear();
    controller.setWebPageCount(c.pages);
    controller.goToPage(c.index);
    EXPECT_EQ(web.scripts, c.script.isEmpty() ? QStringList() : QStringList{c.script}) << c.pages << " " << c.index;
  }

  // The four moves below happen without the clock advancing, so their notifications are merged.
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  controller.nextPage();
  EXPECT_EQ(lastScript(), WebScripts::pageStep(0.9, 1.0));
  controller.previousPage();
  EXPECT_EQ(lastScript(), WebScripts::pageStep(0.9, -1.0));
  // The first argument sets the direction, true being toward the start; the sign of the fraction
  // is dropped, so −0.8 gives the same script as 0.8 would.
  controller.scrollByViewport(true, -0.8);
  EXPECT_EQ(lastScript(), WebScripts::pageStep(0.8, -1.0));
  controller.scrollBy(32, true, false);
  EXPECT_EQ(lastScript(), "window.scrollBy({top: -32.0, left: 0, behavior: 'smooth'});");
  advance(1);
  EXPECT_EQ(posts.size(), 2);  // one at once, one trailing with the final state
  controller.scrollToTop();
  EXPECT_EQ(lastScript(), "window.scrollTo({top: 0, behavior: 'smooth'});");
  controller.scrollToCodeLine(-4);
  EXPECT_EQ(lastScript(), WebScripts::scrollToCodeLine(1));
}

TEST_F(WebViewportTest, PageZoomStaysWithinHalfToFour) {
  struct Case {
    double start;
    std::function<void()> op;
    double zoom;
  };
  // Zooming in takes 2 to 2.3 and zooming out takes 2.3 back to 2. Steps that would pass a limit
  // end on it: 3.8 goes to 4 and 0.55 to 0.5. A web page has no page width to fit, so the fit
  // commands give fixed zooms: 1, or 0.9 for the reading column. NaN must not reach the view; the
  // zoom is still 1 afterwards.
  const Case cases[] = {
      {3.8, [&] { controller.zoomIn(); }, 4},          {2, [&] { controller.zoomIn(); }, 2.3},
      {0.55, [&] { controller.zoomOut(); }, 0.5},      {2.3, [&] { controller.zoomOut(); }, 2},
      {2, [&] { controller.zoomToFitWidth(); }, 1},    {2, [&] { controller.zoomToFullWidth(); }, 1},
      {2, [&] { controller.zoomToFitPage(); }, 1},     {2, [&] { controller.zoomToReadingColumn(); }, 0.9},
      {2, [&] { controller.resetZoom(); }, 1},         {1, [&] { controller.setZoomScale(9); }, 4},
      {1, [&] { controller.setZoomScale(0.1); }, 0.5}, {1, [&] { controller.setZoomScale(std::nan("")); }, 1},
  };
  for (const Case& c : cases) {
    web.zoom = c.start;
    c.op();
    EXPECT_NEAR(web.zoom, c.zoom, 1e-12) << c.start;
    EXPECT_EQ(controller.zoomScale(), web.zoom);
  }
}

TEST_F(WebViewportTest, RatioJumpsAndRestoresKeepTheMirrorTrue) {
  // The ratio is clamped before it is used, so the script and the controller's own copy both hold
  // 1.0.
  controller.setScrollRatio(1.7);
  EXPECT_EQ(lastScript(), ratioScriptStart + "1.0, behavior: 'auto'});\n})();");
  EXPECT_DOUBLE_EQ(controller.webScrollRatio(), 1.0);

  // The page's answer is what counts; anything but a number is "not ready".
  struct Case {
    QVariant result;
    std::optional<double> applied;
  };
  // Numbers are accepted, integers included, and clamped to 1.0 at the top. A numeric string and a
  // boolean are refused although QVariant could convert both to a number.
  const Case cases[] = {
      {QVariant(0.4), 0.4},
      {QVariant(1.6), 1.0},
      {QVariant(0), 0.0},
      {QVariant(), std::nullopt},
      {QVariant(QStringLiteral("0.5")), std::nullopt},
      {QVariant(true), std::nullopt},
  };
  for (const Case& c : cases) {
    // Gives the mirror a known value first: after a refused answer it must still read 0.9, not the
    // requested 0.3.
    controller.setScrollRatio(0.9);
    // The outer optional tells whether the callback ran, the inner one what it was given; a
    // callback with "not ready" is therefore distinct from no callback.
    std::optional<std::optional<double>> got;
    controller.restoreWebScrollRatio(0.3, [&](std::optional<double> applied) { got = applied; });
    EXPECT_EQ(lastScript(), WebScripts::restoreScrollRatio(0.3));
    ASSERT_FALSE(web.results.isEmpty());
    EXPECT_FALSE(got.has_value());  // only once the page answers
    // Plays the page's reply by calling the callback stored with the script.
    web.results.takeLast()(c.result);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.applied) << c.result.toString().toStdString();
    EXPECT_DOUBLE_EQ(controller.webScrollRatio(), c.applied.value_or(0.9));
  }

  controller.setWebView(nullptr);
  std::optional<std::optional<double>> got;
  controller.restoreWebScrollRatio(0.3, [&](std::optional<double> applied) { got = applied; });
  ASSERT_TRUE(got.has_value());  // answered at once: nothing to scroll
  EXPECT_FALSE(got->has_value());
}

TEST_F(ViewportScrollingTest, PagesAreClampedIntoTheDocument) {
  struct Case {
    int index;
    int page;  // 1-based on screen afterwards
  };
  // Indexes count from 0 and are held within 0 to 11, so 40 shows page 12 and −3 shows page 1. The
  // last case leaves the view on index 6, from which the next and previous steps further down
  // count.
  const Case cases[] = {{4, 5}, {40, 12}, {-3, 1}, {6, 7}};
  for (const Case& c : cases) {
    controller.goToPage(c.index);
    EXPECT_EQ(view->currentPageIndex(), c.page - 1) << c.index;
  }
  // The current page stays where the reader has it.
  view->setScrollPosition(view->scrollPosition() + QPointF(0, 100));
  const double before = y();
  // Going to the page already shown must not pull the reader back to its top.
  controller.goToPage(*view->currentPageIndex());
  EXPECT_EQ(y(), before);

  controller.nextPage();
  EXPECT_EQ(view->currentPageIndex(), 7);
  controller.previousPage();
  controller.previousPage();
  EXPECT_EQ(view->currentPageIndex(), 5);
}

TEST_F(ViewportScrollingTest, EveryZoomCommandGivesItsScale) {
  // The view is 1000 × 800; pages are 612 × 792 points.
  struct Case {
    const char* name;
    double minScale, maxScale;
    std::function<void()> op;
    double scale;
    double maxAfter;
  };
  // Fitting leaves 32 points of margin: 1000 − 32 = 968 across and 800 − 32 = 768 down. Full width
  // uses all 1000. Both width fits lift a maximum that is too low, 1.2 becoming 968 / 612 ≈ 1.58,
  // while fit page and zoom in stop at it. The reading column here is 42 percent of 968, about 407
  // points. Zoom steps multiply or divide by 1.2.
  const Case cases[] = {
      {"fit width", 0.1, 6, [&] { controller.zoomToFitWidth(); }, 968.0 / 612, 6},
      {"fit width raises the maximum", 0.1, 1.2, [&] { controller.zoomToFitWidth(); }, 968.0 / 612, 968.0 / 612},
      {"full width", 0.1, 1.2, [&] { controller.zoomToFullWidth(); }, 1000.0 / 612, 1000.0 / 612},
      {"fit page", 0.1, 6, [&] { controller.zoomToFitPage(); }, 768.0 / 792, 6},
      {"fit page never raises", 0.1, 0.5, [&] { controller.zoomToFitPage(); }, 0.5, 0.5},
      {"reading column", 0.1, 6, [&] { controller.zoomToReadingColumn(); }, 0.42 * 968 / 612, 6},
      {"zoom in", 0.1, 6, [&] { controller.zoomIn(); }, 1.2, 6},
      {"zoom in at the limit", 0.1, 1.1, [&] { controller.zoomIn(); }, 1.1, 1.1},
      {"zoom out", 0.1, 6, [&] { controller.zoomOut(); }, 1 / 1.2, 6},
      {"zoom out at the limit", 0.9, 6, [&] { controller.zoomOut(); }, 0.9, 6},
      {"set scale", 0.1, 6, [&] { controller.setZoomScale(2.5); }, 2.5, 6},
      {"set scale beyond", 0.1, 6, [&] { controller.setZoomScale(60); }, 6, 6},
  };
  for (const Case& c : cases) {
    view->setScaleFactor(1);
    view->setMaxScaleFactor(c.maxScale);
    view->setMinScaleFactor(c.minScale);
    // Set again now that this case's limits are in place, so that the command starts from 1 where
    // they allow it.
    view->setScaleFactor(1);
    c.op();
    EXPECT_NEAR(*controller.zoomScale(), c.scale, 1e-9) << c.name;
    EXPECT_NEAR(view->maxScaleFactor(), c.maxAfter, 1e-9) << c.name;
    EXPECT_FALSE(view->autoScales()) << c.name;
  }

  // A wide screen reads in a column of width − 640 points.
  view->resize(2000, 800);
  view->setMaxScaleFactor(6);
  // 2000 − 32 − 640 = 1328 points, more than the 42 percent of 1968 (about 827) that the share
  // used at the smaller size would give.
  controller.zoomToReadingColumn();
  EXPECT_NEAR(*controller.zoomScale(), 1328.0 / 612, 1e-9);

  // Reset goes back to fitting as the view resizes.
  controller.resetZoom();
  EXPECT_TRUE(view->autoScales());
  EXPECT_NEAR(*controller.zoomScale(), view->scaleFactorForSizeToFit(), 1e-9);
}

// A page fitted to the width stays fitted when the view narrows or widens (a sidebar opens, the
// window is resized), so no part of it is hidden; a zoom the reader chose stays as chosen.
TEST_F(ViewportScrollingTest, AFittedWidthFollowsTheViewsWidthUntilTheReaderZooms) {
  controller.zoomToFitWidth();
  EXPECT_TRUE(controller.fitsWidth());
  // No zoom command follows the resize: the controller has to refit by itself, here to 700 − 32 =
  // 668 points.
  view->resize(700, 800);
  EXPECT_NEAR(*controller.zoomScale(), 668.0 / 612, 1e-9);
  EXPECT_LE(view->documentSize().width(), view->viewBounds().width() + 0.5) << "nothing of the page is hidden";
  view->resize(1000, 800);
  EXPECT_NEAR(*controller.zoomScale(), 968.0 / 612, 1e-9);
  controller.zoomToFullWidth();
  view->resize(800, 800);
  EXPECT_NEAR(*controller.zoomScale(), 800.0 / 612, 1e-9) << "full width follows without margins";

  // Choosing a scale ends the following, so the next resize leaves 1.8 alone.
  controller.setZoomScale(1.8);
  EXPECT_FALSE(controller.fitsWidth());
  view->resize(600, 800);
  EXPECT_NEAR(*controller.zoomScale(), 1.8, 1e-9) << "a chosen zoom stays";

  // A pinch on the view itself is the reader's zoom too.
  controller.zoomToFitWidth();
  // This bypasses the controller, which still has to notice the change and give up fitting. The
  // resulting scale is read back because the test does not depend on how 0.2 translates into it.
  view->magnify(0.2, QPointF(100, 100));
  const double pinched = view->scaleFactor();
  view->resize(900, 800);
  EXPECT_NEAR(view->scaleFactor(), pinched, 1e-9);
  EXPECT_FALSE(controller.fitsWidth());
}

TEST_F(ViewportScrollingTest, ZoomingPastTheWidthKeepsTheColumnCentred) {
  controller.setZoomScale(3);
  const double excess = view->documentSize().width() - view->viewBounds().width();
  // A page 612 points wide is 1836 at scale 3. Without an overhang there would be no sideways
  // position to check.
  ASSERT_GT(excess, 0);
  EXPECT_NEAR(view->scrollPosition().x(), excess / 2, 0.5);
}

TEST_F(ViewportScrollingTest, ScrollRatioJumpsIgnoreTinyMoves) {
  const double range = view->documentSize().height() - view->viewBounds().height();
  QSignalSpy posts(&controller, &DocumentViewportController::viewportChanged);
  controller.setScrollRatio(0.5);
  EXPECT_NEAR(y(), range / 2, 0.5);
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 0.5);
  const double halfway = y();
  // Lets the delayed notification of the first jump go out before the count is cleared; otherwise
  // it could be taken for one from the tiny move.
  advance(1);
  posts.clear();
  // A change of 0.001 is ignored completely: no movement and no notification.
  controller.setScrollRatio(0.501);
  EXPECT_EQ(y(), halfway);
  EXPECT_EQ(posts.size(), 0);
  controller.setScrollRatio(7);
  EXPECT_NEAR(y(), range, 0.5);
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 1.0);
  controller.setScrollRatio(-1);
  EXPECT_EQ(y(), 0);
}

TEST_F(ViewportScrollingTest, SpaceScrollsFourFifthsOfTheViewEasingOut) {
  // Far enough from both ends that no movement in the test is cut short.
  view->setScrollPosition(QPointF(0, 2000));
  const double start = y();
  // 0.8 of the 800 point view is 640 points.
  controller.scrollByViewport(false, 0.8);
  EXPECT_EQ(y(), start);  // the animation has not stepped yet
  advance(0.06);
  EXPECT_GT(y(), start + 320);  // eased out: more than half of the way at half the time
  EXPECT_LT(y(), start + 640);
  advance(0.1);
  EXPECT_EQ(y(), start + 640);

  // A second press while the first glides on counts from where the first was heading.
  controller.scrollByViewport(false, 0.8);
  advance(0.03);
  // The targets are start + 1280, then back to start + 640, then start + 1280 again. Counting from
  // the position reached after 0.03 seconds would end somewhere else.
  controller.scrollByViewport(true, 0.8);
  controller.scrollByViewport(false, 0.8);
  advance(0.2);
  EXPECT_EQ(y(), start + 1280);

  // A short view still moves 40 points.
  view->resize(1000, 30);
  const double before = y();
  // 0.8 of 30 would be just 24 points, so the minimum of 40 applies.
  controller.scrollByViewport(true, 0.8);
  advance(0.2);
  EXPECT_EQ(y(), before - 40);
}

TEST_F(ViewportScrollingTest, AGlideOfOneHundredTakesSeventeenSteps) {
  view->setScrollPosition(QPointF(0, 2000));
  const double start = y();
  controller.queueKeyboardScroll(100);
  // Each tick moves 32 percent of what is left: 100 × 0.32 = 32, 68 × 0.32 = 21.76, 46.24 × 0.32 =
  // 14.7968. What remains after n ticks is 100 × 0.68ⁿ.
  const double firstSteps[] = {32, 21.76, 14.7968};
  double pending = 100;
  for (double step : firstSteps) {
    tick();
    pending -= step;
    EXPECT_NEAR(controller.keyboardScrollPendingDelta(), pending, 1e-9);
  }
  // Three ticks are done, so this brings the total to seventeen. About 0.21 was left after the
  // sixteenth, still enough for a step; about 0.14 is left now.
  for (int i = 3; i < 17; ++i) tick();
  EXPECT_TRUE(controller.isKeyboardScrolling());
  EXPECT_GE(controller.keyboardScrollPendingDelta(), 0.14);
  EXPECT_LT(controller.keyboardScrollPendingDelta(), 0.2);
  tick();  // the 18th finds less than 0.2 points left and ends the glide
  EXPECT_FALSE(controller.isKeyboardScrolling());
  EXPECT_EQ(controller.keyboardScrollPendingDelta(), 0);
  EXPECT_EQ(y(), start - 100);  // toward the start, the whole distance but the dropped rest
  // A finished glide must not keep scheduling ticks, so the number of pending timers may not grow.
  const int timers = clock.pendingCount();
  advance(1);
  EXPECT_EQ(y(), start - 100);
  EXPECT_LE(clock.pendingCount(), timers);
}

TEST_F(ViewportScrollingTest, LongGlidesAreCappedPerTickAndPressesAddUp) {
  view->setScrollPosition(QPointF(0, 2000));
  const double start = y();
  // Negative distances go toward the end. 32 percent of 500 would be 160, so the cap of 34 points
  // a tick applies. It holds for twelve ticks, 408 points, leaving 92; 32 percent of that is
  // 29.44, under the cap, and the glide slows down from there.
  controller.queueKeyboardScroll(-500);
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(y(), start + 12 * 34);
  EXPECT_NEAR(controller.keyboardScrollPendingDelta(), -92, 1e-9);
  tick();
  EXPECT_NEAR(controller.keyboardScrollPendingDelta(), -92 * 0.68, 1e-9);

  // A press during the glide adds to what is left.
  EXPECT_NEAR(controller.queueKeyboardScroll(-50), -92 * 0.68 - 50, 1e-9);
  advance(2);
  EXPECT_FALSE(controller.isKeyboardScrolling());
  EXPECT_NEAR(y(), start + 550, 1);
}

TEST_F(ViewportScrollingTest, AGlideWithoutAViewRunsOutQuietly) {
  controller.setPdfView(nullptr);
  // The remainder shrinks although nothing moves. From 50 it falls below 0.2 after fifteen steps,
  // so the glide is still running at 0.2 seconds, twelve ticks in, and over soon after.
  controller.queueKeyboardScroll(50);
  advance(0.2);
  EXPECT_TRUE(controller.isKeyboardScrolling());
  advance(1);
  EXPECT_FALSE(controller.isKeyboardScrolling());
}

TEST_F(ViewportScrollingTest, AutoScrollMovesPageHeightsPerMinuteUntilTheEnd) {
  QList<std::pair<bool, double>> reports;
  controller.setAutoScrollStateHandler([&](bool running, double speed) { reports.append({running, speed}); });

  // Pages 800 points high on screen: 2 pages a minute is 26.7 points a second.
  view->setScaleFactor(800.0 / 792);
  controller.setScrollRatio(0.2);
  double start = y();
  ASSERT_TRUE(controller.startAutoScroll(2));
  // Starting first stops, and that report carries the previous pace, 1.0 before any start; the
  // second report carries the new one.
  EXPECT_EQ(reports, (QList<std::pair<bool, double>>{{false, 1.0}, {true, 2.0}}));
  advance(3);
  EXPECT_NEAR(y() - start, 80, 1);

  // Very slow speeds still move, though by less than a pixel a tick.
  reports.clear();
  // 0.05 is raised to the slowest pace, 0.1 pages a minute: 80 points a minute, or 8 in six
  // seconds. That is about 0.02 points a tick, so fractions have to add up between ticks or the
  // view would never move.
  ASSERT_TRUE(controller.startAutoScroll(0.05));
  EXPECT_EQ(reports, (QList<std::pair<bool, double>>{{false, 2.0}, {true, 0.1}}));
  start = y();
  advance(6);
  EXPECT_NEAR(y() - start, 8, 1);

  // At the end it stops within a tick and says so.
  ASSERT_TRUE(controller.startAutoScroll(600));
  // Drops the reports made by starting, so that the stop at the end is what remains.
  reports.clear();
  advance(60);
  EXPECT_FALSE(controller.isAutoScrolling());
  EXPECT_EQ(reports, (QList<std::pair<bool, double>>{{false, 600.0}}));
  EXPECT_DOUBLE_EQ(controller.currentScrollRatio(), 1.0);
  // At the end there is nothing to move: it does not start and tells nobody, and the pace stays.
  reports.clear();
  EXPECT_FALSE(controller.startAutoScroll(2));
  EXPECT_FALSE(controller.isAutoScrolling());
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_EQ(controller.autoScrollPagesPerMinute(), 600.0);
  // Half a point short of the end counts as the end; a point short does not.
  controller.setScrollRatio(0);
  const double range = view->documentSize().height() - view->viewBounds().height();
  view->setScrollPosition(QPointF(0, range - 0.4));
  // The start is refused although a whole scroll range lies behind the view, since auto-scroll
  // runs toward the end.
  EXPECT_FALSE(controller.startAutoScroll(2));
  view->setScrollPosition(QPointF(0, range - 1));
  EXPECT_TRUE(controller.startAutoScroll(2));
}

TEST_F(ViewportScrollingTest, ChangingTheViewStopsEveryMotion) {
  QList<bool> reports;
  controller.setAutoScrollStateHandler([&](bool running, double) { reports.append(running); });
  controller.setScrollRatio(0.5);
  // Three motions are under way together, each of which could still move the old view after the
  // switch.
  ASSERT_TRUE(controller.startAutoScroll(2));
  controller.queueKeyboardScroll(200);
  controller.scrollByViewport(false, 0.8);
  PdfView other;
  controller.setPdfView(&other);
  EXPECT_FALSE(controller.isAutoScrolling());
  EXPECT_FALSE(controller.isKeyboardScrolling());
  // Read after the switch; a timer still acting on the old view would show up as movement in the
  // second that follows.
  const double left = y();
  advance(1);
  EXPECT_EQ(y(), left);
  EXPECT_EQ(reports.last(), false);

  // Nothing attached, a web document (which the tick cannot move) or a document that fits in
  // its window: auto-scroll does not start and nothing is reported.
  controller.setPdfView(nullptr);
  reports.clear();
  EXPECT_FALSE(controller.startAutoScroll(2));
  FakeWebView web;
  controller.setWebView(&web);
  EXPECT_FALSE(controller.startAutoScroll(2));
  controller.setWebView(nullptr);
  PdfView single;
  single.resize(1000, 800);
  single.show();
  single.setDocument(letterPages(1, QStringLiteral("single.pdf")));
  // One page at half scale is 396 points high in an 800 point window, so there is no range to
  // scroll.
  single.setScaleFactor(0.5);
  controller.setPdfView(&single);
  reports.clear();
  EXPECT_FALSE(controller.startAutoScroll(2));
  EXPECT_FALSE(controller.isAutoScrolling());
  EXPECT_TRUE(reports.isEmpty());
  // The view is local to this test and the controller outlives it, so it is detached here.
  controller.setPdfView(nullptr);
}

TEST_F(ViewportScrollingTest, DocumentStartIsTheFirstPageFromItsTopFittedOnRequest) {
  controller.setScrollRatio(0.7);
  view->setScaleFactor(2);
  // With true the page is also fitted to the width, replacing the scale of 2 set above.
  EXPECT_TRUE(controller.showDocumentStart(true));
  EXPECT_NEAR(*controller.zoomScale(), 968.0 / 612, 1e-9);
  EXPECT_EQ(y(), 0);
  view->setScrollPosition(QPointF(0, 500));  // the view settling on its own
  // The return to the top is repeated from the event loop, not from the manual clock, so a move
  // the view makes in between does not last.
  QCoreApplication::processEvents();
  EXPECT_EQ(y(), 0);

  controller.setScrollRatio(0.7);
  // On a PDF this jumps at once, without the clock advancing, and keeps the fitted scale.
  controller.scrollToTop();
  EXPECT_EQ(y(), 0);
  EXPECT_NEAR(*controller.zoomScale(), 968.0 / 612, 1e-9);

  // Without a document there is no first page to show, which the caller learns from the false
  // result.
  view->setDocument(std::nullopt);
  EXPECT_FALSE(controller.showDocumentStart(true));
}

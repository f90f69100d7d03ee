#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "platform/pdf/views/PdfView.h"
#include "speed_reader/AutoScrollStore.h"
#include "support/ManualClockFixture.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {
// The auto-scroll actions over the window's viewport, showing a 12-page letter PDF at 1:1 in a
// 600 by 500 view, on the manual clock.
class AutoScrollActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    // The viewport is the process's: a pace an earlier test left there is not this test's start.
    state->autoScroll->setPagesPerMinute(1.0);
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(letterPages(12));
    view->setScaleFactor(1);
    viewport().setPdfView(view.get());
  }
  void TearDown() override {
    viewport().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  static DocumentViewportController& viewport() { return DocumentViewportController::shared(); }
  AutoScrollStore& store() const { return *state->autoScroll; }
  QString status() const { return state->statusStore->current(); }
  qsizetype posted() const { return state->statusStore->events().size(); }
  double y() const { return view->scrollPosition().y(); }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};
}  // namespace

TEST_F(AutoScrollActionsTest, OpenStartsTheScrollAtAPaceOfAtLeastATenthAndShowsTheControl) {
  const struct {
    std::optional<double> asked;
    double pace;
    const char* message;
  } cases[] = {
      {std::nullopt, 1.0, "Auto-scroll 1 pages/min"},  // a fresh start
      {0.0, 0.1, "Auto-scroll 0.1 pages/min"},          {-3.0, 0.1, "Auto-scroll 0.1 pages/min"},
      {2.04, 2.04, "Auto-scroll 2 pages/min"},          {1.25, 1.25, "Auto-scroll 1.3 pages/min"},
      {25.0, 25.0, "Auto-scroll 25 pages/min"},  // the command clamps, this action does not
      {std::nullopt, 25.0, "Auto-scroll 25 pages/min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    state->openAutoScroll(c.asked);
    EXPECT_EQ(status(), c.message);
    EXPECT_EQ(state->statusStore->events().first().message, c.message);
    EXPECT_EQ(store().pagesPerMinute(), c.pace);
    EXPECT_TRUE(store().visible());
    EXPECT_TRUE(store().playing());
    EXPECT_EQ(state->ui->activeModal(), ActiveModal::autoScroll);
    EXPECT_TRUE(viewport().isAutoScrolling());
    EXPECT_EQ(viewport().autoScrollPagesPerMinute(), c.pace);
  }
}

TEST_F(AutoScrollActionsTest, APaceIsShownRoundedButScrolledAsGiven) {
  state->openAutoScroll(0.25);
  EXPECT_EQ(status(), "Auto-scroll 0.3 pages/min");
  const double start = y();
  advance(60);
  // A quarter of a 792-point page in a minute, not the 0.3 shown.
  EXPECT_NEAR(y() - start, 198, 1);
}

TEST_F(AutoScrollActionsTest, StepsMoveTheStoredPaceByTenthsWithinTheLimitsAndAlwaysReport) {
  state->openAutoScroll(std::nullopt);
  for (int i = 0; i < 10; ++i) state->adjustAutoScrollSpeed(1);
  EXPECT_EQ(status(), "Auto-scroll 2 pages/min");
  EXPECT_NEAR(store().pagesPerMinute(), 2.0, 1e-9);
  EXPECT_TRUE(viewport().isAutoScrolling()) << "a running scroll goes on at the new pace";
  EXPECT_EQ(viewport().autoScrollPagesPerMinute(), store().pagesPerMinute());

  // At a limit the pace stays and is reported again, past the status channel's duplicate window.
  const struct {
    double from;
    int steps;
    const char* message;
  } limits[] = {{0.1, -1, "Auto-scroll 0.1 pages/min"},
                {10, 1, "Auto-scroll 10 pages/min"},
                {0.15, -3, "Auto-scroll 0.1 pages/min"}};
  for (const auto& c : limits) {
    SCOPED_TRACE(c.message);
    state->openAutoScroll(c.from);
    advance(1);
    const qsizetype before = posted();
    state->adjustAutoScrollSpeed(c.steps);
    EXPECT_EQ(status(), c.message);
    EXPECT_EQ(posted(), before + 1);
    EXPECT_EQ(store().pagesPerMinute(), c.from < 1 ? 0.1 : 10.0);
  }
}

TEST_F(AutoScrollActionsTest, APaceChosenWhilePausedWaitsForPlayAndSurvivesClosing) {
  state->openAutoScroll(std::nullopt);
  state->toggleAutoScrollPlayback();
  EXPECT_EQ(status(), "Auto-scroll paused");
  EXPECT_FALSE(store().playing());
  EXPECT_TRUE(store().visible());
  for (int i = 0; i < 3; ++i) state->adjustAutoScrollSpeed(1);
  EXPECT_EQ(status(), "Auto-scroll 1.3 pages/min");
  EXPECT_FALSE(viewport().isAutoScrolling()) << "a speed change does not resume";
  const double paused = y();
  advance(5);
  EXPECT_EQ(y(), paused);
  state->toggleAutoScrollPlayback();
  EXPECT_EQ(status(), "Auto-scroll 1.3 pages/min");
  EXPECT_TRUE(store().playing());
  EXPECT_NEAR(viewport().autoScrollPagesPerMinute(), 1.3, 1e-9);

  // Closed, and opened again without a pace: the last one. A step taken while paused counts too,
  // though the stop reports the pace the scroll last ran at.
  state->toggleAutoScrollPlayback();
  state->adjustAutoScrollSpeed(-2);
  state->closeAutoScroll();
  EXPECT_EQ(status(), "Auto-scroll stopped");
  EXPECT_FALSE(store().visible());
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  state->openAutoScroll(std::nullopt);
  EXPECT_EQ(status(), "Auto-scroll 1.1 pages/min");
  EXPECT_NEAR(viewport().autoScrollPagesPerMinute(), 1.1, 1e-9);
}

TEST_F(AutoScrollActionsTest, SpeedAndPlayDoNothingWhileClosedAndHidden) {
  auto untouched = [&] {
    const qsizetype before = posted();
    const QString line = status();
    state->adjustAutoScrollSpeed(1);
    state->toggleAutoScrollPlayback();
    EXPECT_EQ(posted(), before);
    EXPECT_EQ(status(), line);
    EXPECT_FALSE(viewport().isAutoScrolling());
    EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  };
  untouched();
  EXPECT_EQ(store().pagesPerMinute(), 1.0);
  state->openAutoScroll(2);
  state->closeAutoScroll();
  untouched();
  EXPECT_EQ(store().pagesPerMinute(), 2.0);
}

TEST_F(AutoScrollActionsTest, AnotherModalHidesTheControlButNotTheScrollAndCloseLeavesIt) {
  state->openAutoScroll(std::nullopt);
  state->ui->setActiveModal(ActiveModal::documentMap);
  EXPECT_TRUE(store().visible());
  const double start = y();
  advance(2);
  EXPECT_GT(y(), start) << "still moving under the other modal";
  state->adjustAutoScrollSpeed(1);
  EXPECT_EQ(status(), "Auto-scroll 1.1 pages/min") << "open, so its keys still act";

  state->closeAutoScroll();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::documentMap);
  EXPECT_FALSE(viewport().isAutoScrolling());
  EXPECT_FALSE(store().visible());
  EXPECT_EQ(status(), "Auto-scroll stopped");
}

TEST_F(AutoScrollActionsTest, TheReadingKeyOpensAtTheStoredPaceAndClosesWhileTheControlIsShown) {
  state->autoScroll->setPagesPerMinute(3);
  state->toggleAutoScroll();
  EXPECT_EQ(status(), "Auto-scroll 3 pages/min");
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::autoScroll);
  state->toggleAutoScroll();
  EXPECT_EQ(status(), "Auto-scroll stopped");
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);

  // Over another modal the control is not shown: the key brings it back.
  state->openAutoScroll(std::nullopt);
  state->ui->setActiveModal(ActiveModal::statusHistory);
  state->toggleAutoScroll();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::autoScroll);
  EXPECT_TRUE(viewport().isAutoScrolling());
}

TEST_F(AutoScrollActionsTest, WithNothingToScrollOpenAndPlaySaySoAndChangeNothing) {
  state->ui->setActiveModal(ActiveModal::documentMap);
  viewport().setPdfView(nullptr);
  state->openAutoScroll(4);
  EXPECT_EQ(status(), "Open a PDF to use :autoscroll");
  EXPECT_FALSE(store().visible());
  EXPECT_EQ(store().pagesPerMinute(), 1.0);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::documentMap);

  // Open and paused, then the end of the document: Play cannot move it.
  viewport().setPdfView(view.get());
  state->openAutoScroll(std::nullopt);
  state->toggleAutoScrollPlayback();
  viewport().setScrollRatio(1);
  state->toggleAutoScrollPlayback();
  EXPECT_EQ(status(), "Open a PDF to use :autoscroll");
  EXPECT_FALSE(store().playing());
  EXPECT_TRUE(store().visible());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::autoScroll);
}

TEST_F(AutoScrollActionsTest, TheStoreMirrorsTheViewportFromTheStateItFindsOn) {
  // Started and ended by the viewport itself: the store follows without an action.
  ASSERT_TRUE(viewport().startAutoScroll(600));
  EXPECT_TRUE(store().playing());
  EXPECT_EQ(store().pagesPerMinute(), 600.0);
  advance(30);
  EXPECT_FALSE(viewport().isAutoScrolling());
  EXPECT_FALSE(store().playing());

  // A new state copies a scroll that already runs; the old one's store is gone and not reached.
  viewport().setScrollRatio(0);
  ASSERT_TRUE(viewport().startAutoScroll(2.5));
  state.reset();
  viewport().stopAutoScroll();
  ASSERT_TRUE(viewport().startAutoScroll(2.5));
  state = std::make_unique<AppState>(clock, [](const QString&) {});
  EXPECT_TRUE(store().playing());
  EXPECT_EQ(store().pagesPerMinute(), 2.5);
  EXPECT_FALSE(store().visible());
}

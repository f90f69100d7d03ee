/*
 * Puts a study panel in a bare window and drives it by writing to the UI and quiz stores, as the
 * rest of the program would, then checks what the panel shows. The store is set first, showPanel()
 * builds the panel over it, and settle() runs between a later store change and the check, so that
 * queued updates and deletions have taken place. Two callbacks of the environment are replaced by
 * the fixture's own counter and session list. Animated changes are moved on by hand with a
 * ManualAnimationDriver.
 */
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "assistant/views/panel/AudioTabView.h"
#include "assistant/views/panel/QuizPanelSection.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "live/LiveModeStore.h"
#include "progress/views/ProgressHeatmapView.h"
#include "quiz/QuizStore.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "support/ManualAnimationDriver.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace study_panel {

// The study panel in a window of its own over a real application state.
class StudyPanelTest : public ManualClockTest {
 protected:
  // The base fixture goes first because the application state is built on its clock.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
  }
  // Reverse order of building: the window takes the panel down with it while the state that the
  // panel refers to is still alive.
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  // The UI store must already hold the tab to open with. A small height makes a tab overflow and
  // so gives it something to scroll.
  AgentPanelView& showPanel(int height = 700) {
    StudyPanelEnvironment environment = StudyPanelEnvironment::forState(*state, quizViewEnvironment(*state));
    environment.refreshFlashcardCounts = [this] { ++countRefreshes; };
    // Reads the list at the time of the call; mid() gives what there is when fewer than the limit
    // are held.
    environment.recentLiveSessions = [this](int limit) { return sessions.mid(0, limit); };
    panel = new AgentPanelView(environment, window.get());
    panel->setGeometry(0, 0, AgentPanelView::panelWidth, height);
    window->show();
    return *panel;
  }
  void settle() {
    // Outside a running event loop processEvents() leaves deleteLater() deletions pending, so they
    // are sent explicitly; otherwise replaced widgets would still be found by findChild().
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Found by object name in the current contents only, so a title that is fading out with the old
  // tab is not picked up. Empty when the tab has no such label.
  QString tabTitle() const {
    auto* title = panel->tabContent()->findChild<ToneLabel*>("tabTitle");
    return title ? title->text() : QString();
  }
  // Needs a tab with a scroll area: flashcard mode has none, and this would dereference null
  // there.
  int scrolled() const { return panel->scrollArea()->verticalScrollBar()->value(); }
  // The changed token is what makes a request, so the direction is written first. Going from token
  // 1 to 2 asks for one more step even when the direction is the same as before.
  void requestScroll(int direction) {
    state->ui->setPanelScrollDirection(direction);
    state->ui->setPanelScrollToken(state->ui->panelScrollToken() + 1);
    settle();
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  // Owned by the window, not by the fixture; a test that shows a second panel deletes the first
  // itself.
  AgentPanelView* panel = nullptr;
  int countRefreshes = 0;
  QList<LiveSessionSummary> sessions;
  ScopedEnvironment env;
};

TEST_F(StudyPanelTest, EachTabShowsItsContentAndTheQuizTabRefreshesTheCountsWheneverShown) {
  env.set("TARNWICK_REDUCE_MOTION", "1");
  ManualAnimationDriver animations;
  state->ui->setSidePanelTab(SidePanelTab::threads);
  showPanel();
  EXPECT_EQ(panel->width(), 340);
  EXPECT_EQ(tabTitle(), "Threads");
  ProgressHeatmapView* heatmap = panel->tabContent()->findChild<ProgressHeatmapView*>();
  ASSERT_TRUE(heatmap);
  EXPECT_EQ(heatmap->mode(), ProgressHeatmapView::Mode::threads);
  EXPECT_EQ(countRefreshes, 0);

  state->ui->setSidePanelTab(SidePanelTab::progress);
  settle();
  EXPECT_EQ(tabTitle(), "Progress");
  EXPECT_EQ(panel->tabContent()->findChild<ProgressHeatmapView*>()->mode(), ProgressHeatmapView::Mode::progress);
  state->ui->setSidePanelTab(SidePanelTab::audio);
  settle();
  EXPECT_TRUE(panel->tabContent()->findChild<AudioTabView*>());
  state->ui->setSidePanelTab(SidePanelTab::quiz);
  settle();
  EXPECT_TRUE(panel->tabContent()->findChild<QuizPanelSection*>());
  EXPECT_EQ(countRefreshes, 1);
  // Away and back with no settling between them still counts as a new showing, taking the count
  // from 1 to 2.
  state->ui->setSidePanelTab(SidePanelTab::audio);
  state->ui->setSidePanelTab(SidePanelTab::quiz);
  settle();
  EXPECT_EQ(countRefreshes, 2) << "every showing of the quiz tab";
  // The quiz tab has been shown twice, so two sections were made. The fades are run past their end
  // and settle() carries out the deletions, which leaves the current one.
  animations.advance(0);
  animations.advance(2000);
  settle();
  EXPECT_EQ(panel->findChildren<QuizPanelSection*>().size(), 1) << "the old contents are gone once faded out";

  // Flashcard mode: the flashcard panel, which scrolls itself, and no report.
  state->quiz->setShowPerformanceReport(true);
  settle();
  ASSERT_TRUE(panel->reportSheet());
  EXPECT_EQ(panel->reportSheet()->findChild<QuizPerformanceReportView*>()->parentWidget()->size(), QSize(560, 560));
  state->ui->setQuizStudyMode(QuizStudyMode::flashcards);
  settle();
  EXPECT_TRUE(qobject_cast<FlashcardPanelView*>(panel->tabContent()));
  EXPECT_FALSE(panel->scrollArea());
  EXPECT_FALSE(panel->reportSheet());
  // The store's report flag stayed true through flashcard mode, so the sheet comes back with the
  // questions without being asked for again.
  state->ui->setQuizStudyMode(QuizStudyMode::questions);
  settle();
  EXPECT_TRUE(panel->tabContent()->findChild<QuizPanelSection*>());
  ASSERT_TRUE(panel->reportSheet());
  // Dismissing has to clear the flag in the store as well, or the sheet would return at the next
  // update.
  panel->reportSheet()->findChild<QuizPerformanceReportView*>()->dismissReport();
  settle();
  EXPECT_FALSE(state->quiz->showPerformanceReport());
  EXPECT_FALSE(panel->reportSheet()) << "Done closes the sheet";
}

TEST_F(StudyPanelTest, TheKeyboardScrollsTheShownTabByStepsWithinItsContent) {
  env.set("TARNWICK_REDUCE_MOTION", "1");
  // Five sessions and a panel 160 high are meant to make the audio tab overflow; the assertion on
  // the scroll range below confirms it.
  LiveSessionManifest stopped;
  stopped.status = LiveSessionManifest::Status::stopped;
  for (int i = 0; i < 5; ++i)
    sessions << LiveSessionSummary{QUrl::fromLocalFile(QStringLiteral("/s/%1").arg(i)), stopped, {}};
  state->ui->setSidePanelTab(SidePanelTab::threads);
  // Made before there is a panel: the token has already moved when the panel is built, and that
  // must not be taken for a new request.
  requestScroll(1);
  showPanel(160);
  EXPECT_EQ(scrolled(), 0) << "short content never moves";

  state->ui->setSidePanelTab(SidePanelTab::audio);
  settle();
  EXPECT_EQ(scrolled(), 0) << "a tab just shown ignores the request made before it";
  const int end = panel->scrollArea()->verticalScrollBar()->maximum();
  // Two full steps of 100 have to fit, or the checks for 100 and 200 would meet the end of the
  // content instead.
  ASSERT_GT(end, 200) << "the tab is longer than the panel";
  requestScroll(-1);
  EXPECT_EQ(scrolled(), 0) << "up at the top stays there";
  requestScroll(1);
  EXPECT_EQ(scrolled(), 100);
  requestScroll(1);
  EXPECT_EQ(scrolled(), 200);
  // Only the direction changes here, without a new token, so no request is made.
  state->ui->setPanelScrollDirection(-1);
  settle();
  EXPECT_EQ(scrolled(), 200) << "the same token again does nothing";
  requestScroll(0);
  EXPECT_EQ(scrolled(), 200) << "direction 0 only records";
  // Ten steps from 200 would reach 1200; the position stops at the end of the range instead.
  for (int step = 0; step < 10; ++step) requestScroll(1);
  EXPECT_EQ(scrolled(), end) << "the end is the content less what shows";
}

TEST_F(StudyPanelTest, ATabChangeSlidesInFromTheTrailingEdgeUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    env.set("TARNWICK_REDUCE_MOTION", reduced ? "1" : "0");
    // A new driver for each pass, so that no animation time carries over from the pass before.
    ManualAnimationDriver animations;
    state->ui->setSidePanelTab(SidePanelTab::threads);
    showPanel();
    // The ink of the title row in the right half, where no title stands at rest.
    const auto rightHalfInk = [this] {
      QImage image(panel->size(), QImage::Format_ARGB32);
      image.fill(Qt::black);
      panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      const QColor ground = Palette::surface().current();
      int lit = 0;
      for (int y = AgentPanelView::contentInset; y < AgentPanelView::contentInset + 14; ++y) {
        // Short of the scroller at the trailing edge.
        for (int x = AgentPanelView::panelWidth / 2; x < AgentPanelView::panelWidth - 20; ++x) {
          const QColor pixel = image.pixelColor(x, y);
          // Counts a pixel whose lightness is more than 12 away from the panel's ground, on a
          // scale of 0 to 255; smaller differences are passed over.
          lit += std::abs(pixel.lightness() - ground.lightness()) > 12;
        }
      }
      return lit;
    };
    EXPECT_EQ(rightHalfInk(), 0);
    state->ui->setSidePanelTab(SidePanelTab::progress);
    // Looks part of the way through the change, when a sliding title is still off its resting
    // place and a fading one is not.
    animations.advance(0);
    animations.advance(60);
    if (reduced) {
      EXPECT_EQ(rightHalfInk(), 0) << "a fade in place";
    } else {
      EXPECT_GT(rightHalfInk(), 0) << "the new title is on its way in from the right";
    }
    animations.advance(2000);
    settle();
    EXPECT_EQ(rightHalfInk(), 0);
    EXPECT_EQ(tabTitle(), "Progress");
    // Both passes share one window, so this panel must go before the next is shown; deleting it
    // also takes it out of the window's children.
    delete panel;
  }
}

}  // namespace study_panel

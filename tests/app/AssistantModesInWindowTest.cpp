/*
 * Checks that the assistant's and the quiz's modes reach the window, at two levels. The first
 * fixture builds a whole window and flips one store flag at a time, watching the chip strip leave
 * and come back. The other tests build just an AppState on the manual clock and read
 * assistantModes(), the second of them through a callback that may be called after the state is
 * destroyed.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The window as the application builds it, with a plain view in the question chips' slot.
class AssistantModesInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1100, 700},
            .documentArea = WindowParts::DocumentArea::empty,
            .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }
  void SetUp() override {
    InWindowTest::SetUp();
    viewSlots.set(ViewSlot::chipStrip, [](QWidget* parent) {
      auto* view = new QWidget(parent);
      view->setFixedSize(200, 40);
      return view;
    });
    // A tab and uncollapsed chips are set before the events run, so the strip is already in the
    // window when a test body starts.
    state->documents->setTabs({DocumentTabState{}});
    state->ui->setChipsCollapsed(false);
    QCoreApplication::processEvents();
  }
};

// The modes the window reads, over the state alone.
using AssistantModesTest = ManualClockTest;

TEST_F(AssistantModesInWindowTest, TheQuestionChipsMakeWayWhileTheAssistantListensSpeaksOrPresents) {
  AgentStore& agent = *state->agent;
  QuizStore& quiz = *state->quiz;
  // Without this check, a window that never had a strip would pass the EXPECT_FALSE below.
  ASSERT_TRUE(root->chipStrip());
  const struct {
    const char* name;
    std::function<void(bool)> set;
  } cases[] = {
      {"listening", [&agent](bool on) { agent.setVoiceListening(on); }},
      {"voice mode", [&agent](bool on) { agent.setVoiceModeEnabled(on); }},
      {"show mode", [&agent](bool on) { agent.setShowModeEnabled(on); }},
      {"live quiz", [&quiz](bool on) { quiz.setLiveOverlayVisible(on); }},
  };
  // Each mode is switched off before the next is tried, so each is shown to hide the strip by
  // itself. No events are processed between a setter and its check: the answer must be right as
  // soon as the setter returns.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    test.set(true);
    EXPECT_FALSE(root->chipStrip());
    test.set(false);
    EXPECT_TRUE(root->chipStrip());
  }
}

TEST_F(AssistantModesTest, TheModesAreReadFromTheStore) {
  auto state = std::make_unique<AppState>(clock, [](const QString&) {});
  AgentStore& agent = *state->agent;
  EXPECT_EQ(state->assistantModes(), RootLayout::AssistantModes{});
  // The mode is derived from the list: one default step is enough to make hasWalkthroughSteps
  // true.
  agent.setShowWalkthroughSteps({AgentWalkthroughStep{}});
  agent.setShowModeEnabled(true);
  agent.setVoiceModeEnabled(true);
  agent.setVoiceListening(true);
  const RootLayout::AssistantModes modes = state->assistantModes();
  EXPECT_TRUE(modes.hasWalkthroughSteps && modes.showModeEnabled && modes.voiceModeEnabled && modes.voiceListening);
  EXPECT_FALSE(modes.quizLiveOverlayVisible);
}

TEST_F(AssistantModesTest, TheWindowsModesFollowTheQuizLiveOverlayUntilTheStateIsGone) {
  auto state = std::make_unique<AppState>(clock, [](const QString&) {});
  // QPointer turns null when the AppState is destroyed, and the callback then answers with default
  // modes instead of reaching into freed memory.
  QPointer<AppState> weak(state.get());
  const std::function<RootLayout::AssistantModes()> modes = [weak] {
    return weak ? weak->assistantModes() : RootLayout::AssistantModes{};
  };
  state->quizController->toggleLiveQuizMode(state->quizRuntime());
  EXPECT_TRUE(modes().quizLiveOverlayVisible);
  state->quizController->toggleLiveQuizMode(state->quizRuntime());
  EXPECT_FALSE(modes().quizLiveOverlayVisible);
  // The overlay is on when the state goes, so the final false can come only from the fallback.
  state->quiz->setLiveOverlayVisible(true);
  state.reset();
  EXPECT_FALSE(modes().quizLiveOverlayVisible);
}

}  // namespace

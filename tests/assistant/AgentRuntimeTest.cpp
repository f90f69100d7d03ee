/*
 * Checks that the bundle of pointers and callbacks given to assistant code can outlive the
 * application state it was made from. The fixture builds a bundle over a real state, uses it,
 * destroys the state and uses the same bundle again: pointers must read null and helpers must
 * return their fallbacks. A bundle that was never filled has to behave the same way, so callers
 * need no checks of their own around the helpers.
 */
#include "assistant/AgentRuntime.h"

#include "ai/AgentClient.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "base/WeakCallback.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "progress/ProgressStore.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AgentRuntimeTest : public ManualClockTest {
 protected:
  // A bundle over a real application state, its callbacks holding the state weakly and counting
  // their calls, the way the state hands bundles out.
  AgentRuntime bundleOver(AppState& state) {
    AgentRuntime runtime;
    runtime.documents = state.documents.get();
    runtime.ui = state.ui.get();
    runtime.agent = state.agent.get();
    runtime.voiceStore = state.voiceStore.get();
    runtime.settings = state.settings.get();
    runtime.voice = state.voice.get();
    runtime.progress = state.progress.get();
    runtime.status = state.statusStore.get();
    // The client is paired with an anchor from the state, so this pointer too reads null once the
    // state is gone.
    runtime.agentClient = {state.agentClient.get(), state.membersAnchor()};
    // The last argument is what the callback returns after its guarded object is gone. The two key
    // callbacks are guarded by the settings store, the others by the state itself.
    runtime.resolvedGoogleAPIKey = weakCallback<QString()>(
        *state.settings, [](SettingsStore&) { return QStringLiteral("g-key"); }, QString());
    runtime.resolvedElevenLabsAPIKey = weakCallback<QString()>(
        *state.settings, [](SettingsStore&) { return QStringLiteral("e-key"); }, QString());
    // The counter belongs to the fixture, not to the state, so it can still be read after the
    // state is destroyed.
    auto count = [this](AppState&) { ++calls; };
    // Goes through pointers to the members so that the loop assigns the bundle's own callbacks and
    // not copies of them.
    for (std::function<void()>* action :
         {&runtime.resumeAgentVoiceInput, &runtime.refreshViewportStatus, &runtime.captureVisualReturnLocation,
          &runtime.prepareAudioOutput, &runtime.prepareReadingCheckpointForAgentCall}) {
      *action = weakCallback<void()>(state, count);
    }
    // Adds the number of steps instead of one, which also shows that the list arrives. With the
    // one step passed below it brings a full round of actions to 5 + 1 = 6.
    runtime.startWalkthrough = weakCallback<void(const QList<AgentWalkthroughStep>&)>(
        state, [this](AppState&, const QList<AgentWalkthroughStep>& steps) { calls += int(steps.size()); });
    runtime.getReadingProgress = weakCallback<QString()>(
        state, [](AppState&) { return QStringLiteral(R"({"pages":3})"); }, appStateUnavailableJson());
    runtime.getPagesSinceLastAgentCall = weakCallback<QString()>(
        state, [](AppState&) { return QStringLiteral(R"({"since":1})"); }, appStateUnavailableJson());
    return runtime;
  }

  // Calls every helper without a result once (the walkthrough with one step).
  static void callEveryAction(const AgentRuntime& runtime) {
    runtime.callResumeAgentVoiceInput();
    runtime.callRefreshViewportStatus();
    runtime.callCaptureVisualReturnLocation();
    runtime.callPrepareAudioOutput();
    runtime.callPrepareReadingCheckpointForAgentCall();
    runtime.callStartWalkthrough({AgentWalkthroughStep{}});
  }

  int calls = 0;
};

TEST_F(AgentRuntimeTest, OnceTheStateIsGoneEveryPointerReadsNullAndTheHelpersAnswerTheirFallbacks) {
  // Held by a unique_ptr so that the test can end the state's life while the bundle is still in
  // use.
  auto state = std::make_unique<AppState>(clock, [](const QString&) {});
  const AgentRuntime runtime = bundleOver(*state);
  EXPECT_EQ(runtime.agent, state->agent.get());
  EXPECT_EQ(runtime.agentClient, state->agentClient.get());
  EXPECT_EQ(runtime.callResolvedGoogleAPIKey(), "g-key");
  EXPECT_EQ(runtime.callResolvedElevenLabsAPIKey(), "e-key");
  EXPECT_EQ(runtime.callGetReadingProgress(), R"({"pages":3})");
  EXPECT_EQ(runtime.callGetPagesSinceLastAgentCall(), R"({"since":1})");
  callEveryAction(runtime);
  EXPECT_EQ(calls, 6);

  state.reset();
  // The chain is false only if each of the eight pointers is null.
  EXPECT_FALSE(runtime.documents || runtime.ui || runtime.agent || runtime.voiceStore || runtime.settings ||
               runtime.voice || runtime.progress || runtime.status);
  EXPECT_EQ(runtime.agentClient.data(), nullptr);
  EXPECT_EQ(runtime.callResolvedGoogleAPIKey(), "");
  EXPECT_EQ(runtime.callResolvedElevenLabsAPIKey(), "");
  EXPECT_EQ(runtime.callGetReadingProgress(), appStateUnavailableJson());
  EXPECT_EQ(runtime.callGetPagesSinceLastAgentCall(), appStateUnavailableJson());
  callEveryAction(runtime);
  // A callback that still ran would raise the count above the 6 of the first round.
  EXPECT_EQ(calls, 6) << "nothing is done for a state that is gone";
}

TEST_F(AgentRuntimeTest, ABundleWithoutCallbacksAnswersTheSameFallbacks) {
  const AgentRuntime runtime;
  // Spells the fallback out once, so a change to its wording is noticed; the next line then
  // compares with the function.
  EXPECT_EQ(runtime.callGetReadingProgress(), R"({"error":"App state unavailable."})");
  EXPECT_EQ(runtime.callGetPagesSinceLastAgentCall(), appStateUnavailableJson());
  EXPECT_EQ(runtime.callResolvedGoogleAPIKey(), "");
  // Calling an empty std::function throws std::bad_function_call, so the helpers have to test for
  // a target first.
  callEveryAction(runtime);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(runtime.viewport.currentPageNumber());
  // Each term comes back with a count of zero instead of being left out, so a caller can still see
  // what was searched for.
  EXPECT_EQ(runtime.viewport.highlightTerms({QStringLiteral("cell")}, true),
            (QList<std::pair<QString, int>>{{QStringLiteral("cell"), 0}}))
      << "no viewer finds nothing";
}

}  // namespace

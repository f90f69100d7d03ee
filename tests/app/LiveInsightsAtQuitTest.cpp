/*
 * Destroys the application state while a model request is still out and checks that the request's
 * late end does no harm. The fixture points the Anthropic service at a fake local server through
 * the environment before the test builds its state. The test then holds the reply, destroys the
 * state, releases the reply and turns the event loop by hand.
 */
#include "app/AppState.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "persistence/SettingsStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/HeatmapStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace live_insights_at_quit {

class LiveInsightsAtQuitTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
    env.set("CLAUDE_API_KEY", "sk-ant");
  }
  void TearDown() override {
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  FakeHttpServer server;
  ScopedEnvironment env;
};

TEST_F(LiveInsightsAtQuitTest, AnIntentRequestStillOutAtQuitIsCancelledAndItsLateEndReachesNothing) {
  ScriptedReply held = ScriptedReply::json(200, R"({"content":[{"type":"text","text":"{}"}]})");
  // A held reply waits for release(), so the request is certain to be unanswered when the state is
  // destroyed.
  held.held = true;
  server.enqueue(held);
  auto state = std::make_unique<AppState>(clock, [](const QString&) {});
  state->settings->setModelProvider(QStringLiteral("claude"));
  state->liveMode->setLiveTranscript(QStringLiteral("today we look at mitosis"));
  state->liveModeController->suggestSessionIntent();
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));
  ASSERT_TRUE(state->liveMode->intentUpdating());

  // The cancelled request resumes on the turns after the quit, through the provider client and
  // the insights controller that are gone by then: it must stop at their guards.
  state.reset();
  server.release();
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  // Still the one request from before the quit: the cancelled call was not sent again.
  EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace live_insights_at_quit

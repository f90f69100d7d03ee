/*
 * Runs the assistant end to end on a real PDF: AppState opens the Octave manual and indexes it,
 * and a fake server plays the provider. Queued responses make the model call a tool, the tool
 * searches the open document, and the next request or the finished reply shows what it found.
 * Setup order matters, from environment to state to finished index, and the last test destroys the
 * state while an answer is still pending.
 */
#include "ai/AgentClient.h"
#include "app/AppState.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/HeatmapStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace agent_on_manual {

// The messages' texts of a request to the fake Anthropic server, joined.
QString sentText(const RecordedRequest& request) {
  // Only plain string contents yield text. A message whose content is an array of blocks adds an
  // empty line, because QJsonValue::toString returns an empty string for it.
  QStringList texts;
  for (const QJsonValue& message : request.json().object()["messages"].toArray()) {
    texts << message.toObject()["content"].toString();
  }
  return texts.join('\n');
}

QStringList offeredTools(const RecordedRequest& request) {
  QStringList names;
  for (const QJsonValue& tool : request.json().object()["tools"].toArray()) names << tool.toObject()["name"].toString();
  return names;
}

// A question about the Octave manual asked through the application state, its provider a fake
// Anthropic server (skipped without octave-doc).
class AgentOnManualTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Skipping here leaves state null. GoogleTest still calls TearDown, where resetting a null
    // pointer does nothing.
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
    // Set before AppState is built, so that whatever reads the environment, then or later, finds
    // the fake server.
    env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
    env.set("MODEL_PROVIDER", "claude");
    env.set("CLAUDE_API_KEY", "sk-ant");
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    // A tool that searched a half-built index could miss the page, so the tests start only once
    // indexing has ended.
    ASSERT_TRUE(waitUntil([this] { return !state->documents->searchIndexing(); }));
  }
  void TearDown() override {
    state.reset();
    // Waits for the shared store's background work, which outlives the state because the store
    // does not belong to it.
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  FakeHttpServer server;
  ScopedEnvironment env;
  std::unique_ptr<AppState> state;
};

TEST_F(AgentOnManualTest, AQuestionRunsFindPagesOnTheRealIndexAndAnswersWithTheEnvelope) {
  server.enqueue(ScriptedReply::json(
      200, R"({"content":[{"type":"tool_use","id":"t1","name":"find_pages","input":{"query":"eigenvalue"}}]})"));
  server.enqueue(ScriptedReply::json(200,
                                     R"({"content":[{"type":"tool_use","id":"t2","name":"tarnwick_response","input":)"
                                     R"({"callout":"Eigenvalues","answer":"Use **eig** to compute eigenvalues."}}]})"));
  state->submitQuery("Where are eigenvalues explained?");
  // Each poll also moves the manual clock on, so work that waits for that clock can proceed.
  ASSERT_TRUE(waitUntil([this] {
    advance(0.05);
    return server.requestCount() == 2 && !state->agent->thinking();
  }));
  // In a submitted question the tool call and its result go back as plain message text, not as a
  // tool_result block, which is why sentText can find them.
  const QString second = sentText(server.requests().at(1));
  EXPECT_TRUE(second.contains("[TOOL_USE: find_pages([\"query\": \"eigenvalue\"])] Result: ### Page "))
      << second.left(400).toStdString();
  ASSERT_FALSE(state->agent->messages().isEmpty());
  EXPECT_EQ(state->agent->messages().last().text, "Use **eig** to compute eigenvalues.");
  EXPECT_EQ(state->agent->messages().last().callout, "Eigenvalues");
}

TEST_F(AgentOnManualTest, AThreadReplyOffersTheDocumentTools) {
  server.enqueue(ScriptedReply::json(
      200, R"({"content":[{"type":"tool_use","id":"t1","name":"search_document","input":{"query":"eigenvalue"}}]})"));
  server.enqueue(ScriptedReply::json(200, R"({"content":[{"type":"tool_use","id":"t2","name":"tarnwick_thread_reply",)"
                                          R"("input":{"steps":[{"text":"See eig."}]}}]})"));
  const Result<AgentThreadReply> reply = QCoro::waitFor(state->agentClient->threadReply(
      "How are eigenvalues computed?", "The manual.", {{"user", "How are eigenvalues computed?"}}));
  ASSERT_GE(server.requestCount(), 2);
  // The test installs no executor itself, so these tools being offered shows that AppState has
  // connected one to its client.
  EXPECT_TRUE(offeredTools(server.requests().first()).contains("search_document"));
  EXPECT_TRUE(offeredTools(server.requests().first()).contains("extract_pages"));
  ASSERT_TRUE(reply) << reply.error().message.toStdString();
  EXPECT_TRUE(reply->retrievedText.contains("### Page ")) << "the tool ran against the open manual";
}

TEST_F(AgentOnManualTest, QuittingWhileTheAssistantWaitsForItsReplyTouchesNothingThatIsGone) {
  ScriptedReply held = ScriptedReply::json(200, R"({"content":[{"type":"text","text":"late"}]})");
  held.held = true;
  server.enqueue(held);
  state->submitQuery("What is Octave?");
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));
  ASSERT_TRUE(state->agent->thinking());
  // The state must go before the release; otherwise the answer would be handled in the normal way.
  // The turns below then give the late answer a chance to arrive, so that a callback still
  // pointing into the destroyed state would run here.
  state.reset();
  server.release();
  for (int turn = 0; turn < 10; ++turn) {
    advance(0.05);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace agent_on_manual

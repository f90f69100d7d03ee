/*
 * Checks how a session gets a suggested description and goals from a language model. The pure
 * steps come first: building the prompt, reading the reply, choosing the model and collecting the
 * context. The later tests send a real HTTP request to a local fake server with a scripted reply,
 * wait until the store is no longer updating, then compare the store, the intent saved in the
 * session's folder and the request body. They also fix which session a reply may change.
 */
#include "ai/AgentClient.h"
#include "live/LiveModeControllerFixture.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using Intent = LiveInsightsController::Intent;

// Builds the smallest body the tests need: a content array with one text block that carries the
// model's answer.
QByteArray anthropicReply(const QString& text) {
  const QJsonObject body{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Has a code fence, padded text and a blank goal, so a clean result in the store shows that the
// reply went through the parser.
const QString cellsReply = QStringLiteral(
    "```json\n{\"description\": \" Review cell biology \", \"goals\": [\"Explain mitosis\", \" \", \"Recall organelles\"]}\n```");

class LiveInsightsTest : public LiveReviewTest {
 protected:
  void SetUp() override {
    // The base class comes first, because the controller used below is set up there.
    LiveReviewTest::SetUp();
    env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
    env.set("CLAUDE_API_KEY", "sk-ant");
    settings.setModelProvider(QStringLiteral("claude"));
    settings.setLiveInsightsModel(QStringLiteral("claude-test"));
    LiveInsightsController& insights = controller->insights();
    insights.setStore(&store);
    insights.setAgentClient(&client);
    // The model is looked up through the settings whenever it is asked for, so a setting changed
    // later in a test still counts.
    insights.setModelProvider([this] { return LiveModeController::insightsModel(&settings); });
  }

  void waitForReply() {
    // The flag also falls when no request could be sent, so the helper serves the test without a
    // key too.
    ASSERT_TRUE(waitUntil([this] { return !store.intentUpdating(); }));
  }

  // Gives nullopt both for a folder that cannot be loaded and for a session without an intent.
  std::optional<LiveSessionIntent> savedIntent(const QUrl& folder) const {
    const auto saved = load(folder);
    return saved ? saved->intent : std::nullopt;
  }

  FakeHttpServer server;
  ScopedEnvironment env;
  // Members are built in the order they are declared, and the agent client is built from this one,
  // so it has to stand before it.
  HttpClient http{&clock};
  AgentClient client{http};
};

}  // namespace

TEST_F(LiveInsightsTest, ThePromptIsTheInstructionThenTheIntentAndTheTranscriptTail) {
  QFile fixture(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/fixtures/live/intent-instruction.txt"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray instruction = fixture.readAll();
  // The exact byte count catches a change to the fixture itself, such as an added final newline.
  ASSERT_EQ(instruction.size(), 505);
  EXPECT_EQ(LiveInsightsController::instruction.toUtf8(), instruction);

  // The description and transcript keep their outer blanks, while goals are trimmed, empty ones
  // are skipped and the first four are kept. Of the six given, one is empty and e comes fifth, so
  // neither appears.
  const QString prompt =
      LiveInsightsController::intentPrompt(QStringLiteral("  Cells  "),
                                           {QStringLiteral(" a "), QString(), QStringLiteral("b"), QStringLiteral("c"),
                                            QStringLiteral("d"), QStringLiteral("e")},
                                           QStringLiteral(" tail\n"));
  EXPECT_EQ(prompt.toUtf8(),
            instruction + "  Cells  \n\nCURRENT GOALS:\n- a\n- b\n- c\n- d\n\nTRANSCRIPT SO FAR:\n tail\n");
  // Input of nothing but blanks counts as missing in all three places.
  EXPECT_EQ(LiveInsightsController::intentPrompt(QStringLiteral(" \n"), {QStringLiteral("  ")}, QStringLiteral("  "))
                .toUtf8(),
            instruction + "none\n\nCURRENT GOALS:\nnone\n\nTRANSCRIPT SO FAR:\nnone yet");
}

TEST_F(LiveInsightsTest, RepliesAreReadFromFencesAndProseAndNeedBothKeys) {
  // An intent needs a string description and a list of goals, otherwise the result is the empty
  // intent. An empty description is accepted. All six goals pass here, since the limit of four
  // belongs to the prompt and not to the parser.
  const struct {
    const char* reply;
    Intent intent;
  } cases[] = {
      {"```json\n{\"description\": \"Cells\", \"goals\": [\"a\"]}\n```", {"Cells", {"a"}}},
      {"Sure! Here it is: {\"description\": \" Cells \", \"goals\": [\" a \", \"\"]} Hope that helps.",
       {"Cells", {"a"}}},
      {"{\"description\": \"Cells\"}", {}},
      {"{\"description\": \"\", \"goals\": [\"a\", \"b\"]}", {"", {"a", "b"}}},
      {"{\"description\": \"Six\", \"goals\": [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\"]}",
       {"Six", {"1", "2", "3", "4", "5", "6"}}},
      {"{\"description\": 3, \"goals\": []}", {}},
      {"} no object {", {}},
      {"Set GEMINI_API_KEY in settings to use the agent.", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiveInsightsController::parseIntent(QString::fromUtf8(c.reply)), c.intent) << c.reply;
  }
}

TEST_F(LiveInsightsTest, TheModelFollowsTheProviderAndItsSetting) {
  // The provider is trimmed and compared without regard to case, and a blank model setting gives
  // that provider's default. The local provider ignores the model settings, while an empty or
  // unknown provider is treated as Gemini.
  const struct {
    const char* provider;
    const char* insights;
    const char* openAI;
    const char* gemini;
    const char* model;
  } cases[] = {
      {"claude", " claude-haiku-4-5-20251001 ", "", "", "claude-haiku-4-5-20251001"},
      {"  Claude ", "  ", "", "", "claude-sonnet-4-6"},
      {"local", "x", "x", "x", "apple-foundation-model"},
      {"openai", "", " ", "", "gpt-5-mini"},
      {"OpenAI", "", "gpt-4.1", "", "gpt-4.1"},
      {"", "", "", "", "gemini-3.6-flash"},
      {"gemini", "", "", " gemini-2.5-pro ", "gemini-2.5-pro"},
      {"mystery", "", "", "", "gemini-3.6-flash"},
  };
  for (const auto& c : cases) {
    settings.setModelProvider(QString::fromUtf8(c.provider));
    settings.setLiveInsightsModel(QString::fromUtf8(c.insights));
    settings.setOpenAIModel(QString::fromUtf8(c.openAI));
    settings.setGeminiModel(QString::fromUtf8(c.gemini));
    EXPECT_EQ(LiveModeController::insightsModel(&settings), QString::fromUtf8(c.model)) << c.provider;
  }
  // Without settings the answer is the same default as for an empty provider.
  EXPECT_EQ(LiveModeController::insightsModel(nullptr), QStringLiteral("gemini-3.6-flash"));
}

TEST_F(LiveInsightsTest, TheContextNamesTheDocumentTheTranscriptTailAndTheLastFivePassages) {
  EXPECT_EQ(controller->intentContext(QStringLiteral(" \n")),
            QStringLiteral("Document: Current document\nTranscript: none yet\n\nRetrieved context:\nnone yet"));

  documents.setCurrentDocumentSource(QStringLiteral("/books/cells.pdf"));
  QList<LiveSourceSuggestion> suggestions;
  // Pages are counted from 0 here and from 1 in the context. Of the seven passages the last five
  // remain, so indexes 2 to 6 appear as p.3 to p.7.
  for (int page = 0; page < 7; ++page) {
    suggestions << LiveSourceSuggestion{
        QUuid::createUuid(), 0, page, std::nullopt, QStringLiteral("snippet %1").arg(page), QString(), 1.0};
  }
  store.setSuggestions(suggestions);
  // Characters as seen: an emoji is one, so the cut never splits it.
  const QString transcript =
      QString(1000, QLatin1Char('a')) + QString::fromUtf8("😀") + QString(1799, QLatin1Char('b'));
  // The excerpt holds the last 1800 characters: the emoji and 1799 letters. In UTF-16 the emoji
  // takes two units, so counting units would keep only its second half.
  EXPECT_EQ(controller->intentContext(transcript),
            QStringLiteral("Document: Current document\nSource: /books/cells.pdf\nTranscript excerpt:\n") +
                QString::fromUtf8("😀") + QString(1799, QLatin1Char('b')) +
                QStringLiteral("\n\nRetrieved context:\np.3: snippet 2\np.4: snippet 3\np.5: snippet 4\np.6: "
                               "snippet 5\np.7: snippet 6"));
}

TEST_F(LiveInsightsTest, ASuggestedIntentNamesTheRunningSessionThroughTheProvider) {
  server.enqueue(ScriptedReply::json(200, anthropicReply(cellsReply)));
  startListening();
  store.setLiveTranscript(QStringLiteral("today we look at mitosis"));
  controller->suggestSessionIntent();
  // Both are checked before the event loop runs again, so the busy state is set by the call itself
  // and not by the reply.
  EXPECT_TRUE(store.intentUpdating());
  EXPECT_TRUE(controller->insights().inFlight());
  waitForReply();

  EXPECT_FALSE(controller->insights().inFlight());
  EXPECT_EQ(store.sessionDescription(), QStringLiteral("Review cell biology"));
  EXPECT_EQ(store.sessionGoals(),
            (QStringList{QStringLiteral("Explain mitosis"), QStringLiteral("Recall organelles")}));
  // The suggestion must reach the folder as well as the store, or it would be gone when the
  // session is opened again.
  const auto saved = savedIntent(controller->sessionStore()->folder());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->description, QStringLiteral("Review cell biology"));
  EXPECT_EQ(saved->goals, store.sessionGoals());

  ASSERT_EQ(server.requestCount(), 1);
  const QJsonObject body = server.requests().last().json().object();
  EXPECT_EQ(body["model"].toString(), QStringLiteral("claude-test"));
  const QString sent = QString::fromUtf8(server.requests().last().body);
  // The body is compared as raw JSON, where the line break of the prompt is written as a backslash
  // and an n.
  EXPECT_TRUE(sent.contains(QStringLiteral("TRANSCRIPT SO FAR:\\ntoday we look at mitosis"))) << sent.toStdString();
  stopAndWait();
}

TEST_F(LiveInsightsTest, WithoutAKeyNothingIsSentShownOrChanged) {
  env.unset("CLAUDE_API_KEY");
  store.setSessionDescription(QStringLiteral("Mine"));
  const QStringList before = posted();
  controller->suggestSessionIntent();
  waitForReply();
  // The missing key is noticed before any connection is made, and the user's own description and
  // the posted messages stay as they were.
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(store.sessionDescription(), QStringLiteral("Mine"));
  EXPECT_EQ(posted(), before);
  EXPECT_FALSE(controller->insights().inFlight());
}

TEST_F(LiveInsightsTest, OneRequestAtATimeAndALateReplyNeverReachesTheNextSession) {
  ScriptedReply held = ScriptedReply::json(200, anthropicReply(cellsReply));
  // The server keeps this reply back until release(), which leaves time to change the session
  // while the request is open.
  held.held = true;
  server.enqueue(held);
  startListening();
  const QUrl first = controller->sessionStore()->folder();
  controller->suggestSessionIntent();
  // Ignored because the first request is still in flight; the count of one at the end proves it.
  controller->suggestSessionIntent();
  // The request has to be at the server before the session ends, otherwise the test would not
  // cover a late reply.
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));

  // A new session while the reply is on its way.
  stopAndWait();
  advance(1);
  store.setSessionDescription(QStringLiteral("Second session"));
  startListening();
  const QUrl second = controller->sessionStore()->folder();
  server.release();
  waitForReply();
  EXPECT_EQ(server.requestCount(), 1);
  // The late reply is dropped altogether: it neither renames the running session nor goes into the
  // folder of the one it was asked for.
  EXPECT_EQ(store.sessionDescription(), QStringLiteral("Second session"));
  EXPECT_EQ(savedIntent(second)->description, QStringLiteral("Second session"));
  EXPECT_NE(savedIntent(first)->description, QStringLiteral("Review cell biology"));
  EXPECT_FALSE(controller->insights().inFlight());
  stopAndWait();
}

TEST_F(LiveInsightsTest, AReviewedSessionIsNamedFromItsOwnTranscriptIntoItsOwnFolder) {
  server.enqueue(ScriptedReply::json(200, anthropicReply(cellsReply)));
  const QUrl reviewed = savedSession(QStringLiteral("Spoken notes"));
  replayAndWait(reviewed);
  ASSERT_EQ(store.phase(), LiveModeStore::Phase::replay);
  // A decoy: the store's live transcript must not be used while a saved session is under review.
  store.setLiveTranscript(QStringLiteral("not this"));
  controller->suggestSessionIntent();
  waitForReply();

  // The saved session's words equal its name here, so finding them after the heading shows which
  // transcript was sent.
  EXPECT_TRUE(QString::fromUtf8(server.requests().last().body).contains(QStringLiteral("SO FAR:\\nSpoken notes")));
  const auto saved = savedIntent(reviewed);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->description, QStringLiteral("Review cell biology"));
}

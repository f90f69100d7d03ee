/*
 * Plays whole agent turns, from the question to the revealed reply, against a scripted HTTP
 * server. The fixture points the client at that server through environment variables, opens a
 * twelve-page document with the viewer on page 3, and counts the runtime's callbacks in its own
 * members. Replies are queued before the question that consumes them, and the tests move the clock
 * by hand so that the reveal can proceed. Some tests skip the server and call single steps of the
 * controller, such as applying a parsed response or building the history.
 */
#include "assistant/AgentController.h"

#include "AgentDocumentFixture.h"
#include "ai/AgentClient.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A reply body with a single text block, which ends a turn.
QByteArray textReply(const QString& text) {
  return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}})
      .toJson(QJsonDocument::Compact);
}

// A reply body that asks for one tool. The id is the same for each call, so the tests tell runs
// apart by name and input, not by id.
QByteArray toolReply(const QString& name, const QJsonObject& input) {
  return QJsonDocument(
             QJsonObject{{"content", QJsonArray{QJsonObject{
                                         {"type", "tool_use"}, {"id", "t1"}, {"name", name}, {"input", input}}}}})
      .toJson(QJsonDocument::Compact);
}

// Turns run against the provider client talking to a fake Anthropic server, over a real
// document store and a viewer the test plays.
class AgentTurnTest : public AgentDocumentTest {
 protected:
  void SetUp() override {
    AgentDocumentTest::SetUp();
    // The client member is already constructed when these are set, so the tests rely on the values
    // being read later, when a turn runs.
    env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
    env.set("MODEL_PROVIDER", "claude");
    env.set("CLAUDE_API_KEY", "sk-ant");
    env.set("CLAUDE_MODEL", "claude-test");
    QStringList pages;
    // Each page shares its wording and differs by its number, so "mitochondria" is on all twelve
    // while "Page 7" points to one.
    for (int page = 1; page <= 12; ++page) {
      pages << QStringLiteral("Page %1 tells how mitochondria make energy for the cell in many small steps.").arg(page);
    }
    open(pages);
    currentPage = 3;
  }

  // Extends the base fixture's runtime with the client and with counting callbacks. The lambdas
  // capture the fixture, so a bundle must not outlive the test.
  AgentRuntime turnRuntime() {
    AgentRuntime bundle = runtime();
    bundle.agentClient = {&client, &anchor};
    bundle.prepareReadingCheckpointForAgentCall = [this] { ++checkpoints; };
    bundle.captureVisualReturnLocation = [this] { ++returnPlaces; };
    // Keeps only the number of steps for each walkthrough started; their content is not looked at.
    bundle.startWalkthrough = [this](const QList<AgentWalkthroughStep>& steps) { walkthroughs << steps.size(); };
    return bundle;
  }
  // Starts a turn and lets it run to its end, the reveal's pauses included.
  void askAndFinish(const QString& question) {
    AgentController::ask(question, turnRuntime());
    // asking returns before the reply has arrived, and the reveal pauses on the manual clock. Each
    // poll therefore moves the clock a little; without that the turn would never stop thinking.
    ASSERT_TRUE(waitUntil([this] {
      advance(0.05);
      return !agent.thinking();
    }));
  }
  // The texts of the messages a request sent.
  QStringList sentTexts(int request) const {
    // Requests count from 0, so sentTexts(4) reads the fifth. Content that is not a plain string
    // comes out as an empty text.
    QStringList texts;
    for (const QJsonValue& message : server.requests().at(request).json().object()["messages"].toArray()) {
      texts << message.toObject()["content"].toString();
    }
    return texts;
  }
  // Needs at least one message, since QList::last() must not be called on an empty list.
  const AgentMessage& lastMessage() const { return agent.messages().last(); }

  FakeHttpServer server;
  ScopedEnvironment env;
  HttpClient http{&clock};
  // Built from http, which in turn takes the inherited clock, so the declaration order of these
  // members matters.
  AgentClient client{http};
  QObject anchor;
  int checkpoints = 0;
  int returnPlaces = 0;
  QList<qsizetype> walkthroughs;
};

TEST_F(AgentTurnTest, ATextReplyIsOneRequestRevealedIntoTheConversation) {
  server.enqueue(ScriptedReply::json(200, textReply("Mitochondria make **energy**.")));
  AgentController::ask("What makes energy?", turnRuntime());
  // Read before the event loop runs again: the thinking flag, live response, query and checkpoint
  // must all be set by ask() itself.
  EXPECT_TRUE(agent.thinking());
  EXPECT_TRUE(agent.liveResponseVisible());
  EXPECT_EQ(agent.currentQuery(), "What makes energy?");
  EXPECT_EQ(checkpoints, 1) << "the reading checkpoint is taken first";
  ASSERT_TRUE(waitUntil([this] {
    advance(0.05);
    return !agent.thinking();
  }));
  EXPECT_EQ(server.requestCount(), 1);
  ASSERT_EQ(agent.messages().size(), 2);
  EXPECT_EQ(agent.messages()[0].role, "You");
  EXPECT_EQ(lastMessage().role, "Agent");
  EXPECT_EQ(lastMessage().text, "Mitochondria make **energy**.");
  EXPECT_EQ(agent.toolActivity(), "");
  EXPECT_EQ(status.current(), "Agent replied");

  const QJsonObject body = server.requests().first().json().object();
  EXPECT_TRUE(body["system"].toString().contains("# Document Metadata")) << "the document context is sent";
  QStringList tools;
  for (const QJsonValue& tool : body["tools"].toArray()) tools << tool.toObject()["name"].toString();
  EXPECT_TRUE(tools.contains("find_pages") && tools.contains("create_quiz")) << "the document tools are offered";
}

TEST_F(AgentTurnTest, AModelThatKeepsCallingToolsGetsFiveRunsAndTheFallbackAnswer) {
  // The first four words are on no page, while the last is on one, so only the fifth run has
  // something to build an answer from.
  const QStringList queries = {"alpha", "beta", "gamma", "delta", "Page 7"};
  for (const QString& query : queries)
    server.enqueue(ScriptedReply::json(200, toolReply("find_pages", {{"query", query}})));
  // A sixth request would consume this reply and show its text, so the final message also reveals
  // a loop that runs too long.
  server.enqueue(ScriptedReply::json(200, textReply("never asked for")));
  askAndFinish("Where is page seven?");

  EXPECT_EQ(server.requestCount(), 5) << "no sixth request";
  const QStringList fifth = sentTexts(4);
  // A run is added to the conversation after the reply that asked for it, so request n carries n -
  // 1 runs.
  EXPECT_EQ(fifth.join('\n').count("[TOOL_USE: find_pages("), 4) << "the fifth request carries four runs";
  // The tool is run again to get the expected result; the document has not changed since, so both
  // answers agree.
  const QString fifthResult = AgentController::runTool("find_pages", {{"query", "Page 7"}}, turnRuntime());
  EXPECT_EQ(lastMessage().text, AgentController::fallbackAnswer(fifthResult)) << "made from the fifth result";
  EXPECT_TRUE(lastMessage().text.startsWith("Here is what I found:\n\n### Page "));
  EXPECT_EQ(agent.toolActivity(), "");
}

TEST_F(AgentTurnTest, AToolRunIsRecordedExactlyAndItsResultSentBack) {
  server.enqueue(ScriptedReply::json(200, toolReply("find_in_page", {{"query", "mitochondria"}})));
  server.enqueue(ScriptedReply::json(200, textReply("On page 3.")));
  QStringList activities;
  // The changed signal also fires for other fields, so an activity is noted only when it differs
  // from the last one noted.
  QObject::connect(&agent, &Store::changed, &agent, [&] {
    if (activities.isEmpty() || activities.last() != agent.toolActivity()) activities << agent.toolActivity();
  });
  askAndFinish("Where are mitochondria?");
  ASSERT_EQ(server.requestCount(), 2);
  const QString result = AgentController::runTool("find_in_page", {{"query", "mitochondria"}}, turnRuntime());
  // The model sees its earlier tool run as plain text: the name, the rendered input and then the
  // result, in exactly this form.
  const QString entry = "[TOOL_USE: find_in_page([\"query\": \"mitochondria\"])] Result: " + result;
  EXPECT_TRUE(sentTexts(1).join('\n').contains(entry)) << sentTexts(1).join('\n').toStdString();
  EXPECT_TRUE(activities.contains("Running find_in_page…"));
  EXPECT_TRUE(activities.contains("find_in_page complete"));
}

TEST_F(AgentTurnTest, ToolInputsAreRenderedByKeyWithEscapes) {
  EXPECT_EQ(AgentController::renderedToolInput({}), "[:]");
  // Keys come out sorted, so max_pages precedes query although it was given second. Quotes, the
  // backslash and the newline are each escaped, which keeps the rendering on one line.
  EXPECT_EQ(AgentController::renderedToolInput({{"query", "say \"hi\"\\\n"}, {"max_pages", "3"}}),
            R"(["max_pages": "3", "query": "say \"hi\"\\\n"])");
}

TEST_F(AgentTurnTest, TheFinalReplyToolIsTheReplyAndItsEffectsApply) {
  // Only one of the two highlights below can be found, so "nowhere" has to be dropped from the
  // active ones.
  findable = [](const QString& term) { return term == "small steps"; };
  // Each input arrives as a string: the highlights as a JSON list inside a string, the page as
  // "40".
  server.enqueue(
      ScriptedReply::json(200, toolReply("tarnwick_response", {{"callout", "Energy"},
                                                               {"answer", "They **make** it."},
                                                               {"highlights", "[\"small steps\", \"nowhere\"]"},
                                                               {"jump_to_page", "40"}})));
  askAndFinish("How is energy made?");
  // This tool ends the turn: its answer is the reply, and no result is sent back for another
  // request.
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(lastMessage().text, "They **make** it.");
  EXPECT_EQ(lastMessage().callout, "Energy");
  EXPECT_EQ(agent.activeHighlights(), QStringList{"small steps"});
  // Page 3 is the viewer's current page, and the count covers only the highlight that was found.
  EXPECT_EQ(agent.reflexSourceLabel(), "Source on p.3 · 1 passage");
  EXPECT_EQ(agent.suggestedJumpPage(), 12) << "a page past the end is the last page";
  EXPECT_EQ(returnPlaces, 1);
}

TEST_F(AgentTurnTest, JumpPagesAreKeptWithinTheDocumentAndUnfoundHighlightsKeepTheLabel) {
  AgentController::ParsedAgentResponse response;
  // Pages count from 1, so 0 is raised to the first page.
  response.jumpToPage = 0;
  response.highlights = {"not in the document"};
  findable = [](const QString&) { return false; };
  // State left by an earlier lookup. When none of the reply's highlights is found, the old
  // passages are cleared but their label stays.
  agent.setActiveHighlights({"a reflex passage"});
  agent.setReflexSourceLabel("Likely source on p.3 · checking answer");
  AgentController::applyParsedResponse(response, turnRuntime());
  EXPECT_EQ(agent.suggestedJumpPage(), 1);
  EXPECT_TRUE(agent.activeHighlights().isEmpty());
  EXPECT_EQ(agent.reflexSourceLabel(), "Likely source on p.3 · checking answer");

  response.jumpToPage = 40;
  response.highlights = {};
  // The steps may be blank here, because only their number reaches the fixture's callback.
  response.steps = {AgentWalkthroughStep{}, AgentWalkthroughStep{}};
  AgentController::applyParsedResponse(response, turnRuntime());
  EXPECT_EQ(agent.suggestedJumpPage(), 12);
  EXPECT_EQ(walkthroughs, QList<qsizetype>{2});
}

TEST_F(AgentTurnTest, AProviderErrorIsAnAgentMessageAndAReport) {
  server.enqueue(ScriptedReply::json(500, R"({"error":{"message":"overloaded"}})"));
  // With no current query ask() stores the question, as the text reply test shows; one that is
  // already held is left alone.
  agent.setCurrentQuery("An earlier question");
  askAndFinish("Why?");
  // The server's own message is shown behind both prefixes, while the status line carries only the
  // short form.
  EXPECT_EQ(lastMessage().text, "Agent error: Claude error: overloaded");
  EXPECT_EQ(status.current(), "Agent error");
  EXPECT_EQ(agent.currentQuery(), "An earlier question") << "an earlier question stays the current one";
  EXPECT_TRUE(agent.liveResponseVisible());
}

TEST_F(AgentTurnTest, TheHistoryIsTheNewestEighteenMessagesEndingWithTheQuestion) {
  // Thirty messages numbered 0 to 29, the even ones from the user and the odd ones from the agent.
  for (int message = 0; message < 30; ++message) {
    agent.appendMessage(message % 2 == 0 ? AgentMessage::user(QString::number(message))
                                         : AgentMessage::agent(QString::number(message)));
  }
  // A role that is neither side of the conversation is left out and takes none of the eighteen
  // places.
  AgentMessage note;
  note.role = "System";
  note.text = "not a turn";
  agent.appendMessage(note);
  agent.appendMessage(AgentMessage::user("the question"));
  const QList<AgentTurn> history = AgentController::recentHistory(18, turnRuntime());
  ASSERT_EQ(history.size(), 18);
  // The question takes one place, leaving seventeen for messages 13 to 29. Number 13 is odd, so it
  // is an agent message and is sent as "assistant".
  EXPECT_EQ(history.first(), (AgentTurn{"assistant", "13"}));
  EXPECT_EQ(history.last(), (AgentTurn{"user", "the question"}));
  // A limit of 0 still yields one turn, so a request is not left without a message.
  EXPECT_EQ(AgentController::recentHistory(0, turnRuntime()).size(), 1);
}

TEST_F(AgentTurnTest, ClearingIsRefusedWhileAReplyIsPendingAndOverlappingTurnsKeepThinking) {
  ScriptedReply held = ScriptedReply::json(200, textReply("first"));
  // The server keeps this reply back until release(), which holds the first turn open.
  held.held = true;
  server.enqueue(held);
  AgentController::ask("First?", turnRuntime());
  // Makes sure the first question has taken the held reply before a second reply is queued.
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));

  AgentController::clearPanel(agent, &status, runtime().viewport);
  EXPECT_EQ(status.current(), "Agent is still responding");
  // Only the question is there, and the refused clearing has not removed it.
  EXPECT_EQ(agent.messages().size(), 1);

  server.enqueue(ScriptedReply::json(200, textReply("second")));
  AgentController::ask("Second?", turnRuntime());
  ASSERT_TRUE(waitUntil([this] {
    advance(0.05);
    // Two questions and the second answer make three messages; the first answer is still missing.
    return agent.messages().size() == 3 && agent.messages().last().text == "second";
  }));
  // Gives the second turn time to end completely, so that a flag still set can only come from the
  // first.
  for (int turn = 0; turn < 5; ++turn) advance(0.05);
  EXPECT_TRUE(agent.thinking()) << "the first turn is still out";

  server.release();
  ASSERT_TRUE(waitUntil([this] {
    advance(0.05);
    return !agent.thinking();
  }));
  // Replies are placed in order of arrival, so the answer to the earlier question comes last.
  EXPECT_EQ(lastMessage().text, "first");

  bool findCleared = false;
  // Only clearFind is filled in; clearing the panel must get by without the other viewport
  // callbacks.
  AgentViewport viewport;
  viewport.clearFind = [&] { findCleared = true; };
  agent.setVoiceModeEnabled(true);
  agent.setCurrentQuery("First?");
  AgentController::clearPanel(agent, &status, viewport);
  EXPECT_TRUE(agent.messages().isEmpty());
  EXPECT_FALSE(agent.voiceModeEnabled());
  EXPECT_FALSE(agent.liveResponseVisible());
  EXPECT_EQ(agent.currentQuery(), "First?") << "the current question is not the panel's";
  EXPECT_TRUE(findCleared);
  EXPECT_EQ(status.current(), "Agent panel cleared");
}

}  // namespace

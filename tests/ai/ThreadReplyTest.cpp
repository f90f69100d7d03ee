/*
 * Checks how AgentClient::threadReply turns a question, context and history into provider
 * requests, and the answers into steps or an error. A scripted server hands out queued responses
 * in order, so tests queue them and install any tool executor before they ask, then read back the
 * recorded requests. Claude may go through several exchanges with document tools over a small
 * in-memory index. OpenAI and Gemini get one request, whose text answer is cut to a JSON array,
 * and the local path sends the server nothing.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSet>
#include <QTest>

#include "JsonTestSupport.h"
#include "ProviderClientFixture.h"
#include "documents/text/PageRange.h"
#include "retrieval/DocumentSearchIndex.h"
#include "support/Waiting.h"

namespace {

// The two document tools of a thread reply over a real page index, as the assistant runs them.
class IndexedDocumentTools {
 public:
  explicit IndexedDocumentTools(QStringList pages) : pages_(pages), index_(DocumentSearchIndex::build(pages, {})) {}

  // The closure holds a bare this, so the object must outlive the calls the client makes through
  // it. Arguments are taken by value because a coroutine copies those into its frame. Each call is
  // logged before it runs, so calls keeps the model's order, unknown tool names included.
  AgentClient::ThreadToolExecutor executor() {
    return [this](QString name, QMap<QString, QString> arguments) -> QCoro::Task<QString> {
      calls.append({name, arguments});
      co_return run(name, arguments);
    };
  }

  // Does not touch calls, so a test can run a tool again to work out the expected text. Bad input
  // also comes back as ordinary text, which the model can read as a tool result.
  QString run(const QString& name, const QMap<QString, QString>& arguments) const {
    if (name == "search_document") {
      QStringList lines;
      for (const DocumentSearchResult& hit : index_.search(arguments.value("query"), 3)) {
        lines.append(QString("Page %1: %2").arg(hit.pageIndex + 1).arg(hit.snippet));
      }
      return lines.isEmpty() ? "No matches." : lines.join('\n');
    }
    if (name == "extract_pages") {
      const QString selection = arguments.value("pages");
      // Page numbers count from 1: "2" picks pages_[1]. The subtraction below relies on the parser
      // returning only numbers from 1 to the page count it is given, since QList's operator[]
      // needs a valid index.
      const std::optional<QList<int>> pages = parsePageSelection(selection, int(pages_.size()));
      if (!pages) return "Invalid page selection '" + selection + "'. Use formats like '3' or '1,3-5'.";
      QStringList texts;
      for (int page : *pages) texts.append(QString("Page %1:\n%2").arg(page).arg(pages_[page - 1]));
      return texts.join("\n\n");
    }
    return "Unknown tool '" + name + "'.";
  }

  QList<std::pair<QString, QMap<QString, QString>>> calls;

 private:
  QStringList pages_;
  DocumentSearchIndex index_;
};

const QStringList biologyPages{
    "Cells divide by mitosis, copying their chromosomes before the split.",
    "Chloroplasts capture light energy and store it as ATP for photosynthesis.",
    "The Calvin cycle fixes carbon dioxide into sugar inside the stroma.",
};

QByteArray claudeReply(const char* blocks) { return QByteArray(R"({"content":)") + blocks + "}"; }

QByteArray toolUse(const QString& id, const QString& name, const QJsonObject& input) {
  const QJsonObject block{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
  return claudeReply(QJsonDocument(QJsonArray{block}).toJson(QJsonDocument::Compact));
}

QStringList toolNames(const QJsonObject& body) {
  QStringList names;
  for (const QJsonValue& tool : body["tools"].toArray()) names.append(tool["name"].toString());
  return names;
}

Result<QString> stepsOf(const Result<AgentThreadReply>& reply) {
  if (!reply) return std::unexpected(reply.error());
  return reply->steps;
}

// With auto, Claude may answer in text or call any offered tool; the other form obliges it to call
// the named one. This field shows the exchange at which the client insists on a reply.
const QJsonObject autoChoice{{"type", "auto"}};
const QJsonObject forcedChoice{{"type", "tool"}, {"name", "tarnwick_thread_reply"}};

class ThreadReplyTest : public ProviderClientFixture {
 protected:
  void SetUp() override {
    ProviderClientFixture::SetUp();
    writePrompt("agent_system_thread_reply", "T[{{DOCUMENT_CONTEXT}}]");
  }

  // Runs the event loop until the task has ended, so requests and tool calls are complete on
  // return. A test that needs two replies in flight calls client.threadReply itself.
  Result<AgentThreadReply> reply(const QString& question, QList<AgentTurn> history = {},
                                 const QString& context = "The passage.") {
    return QCoro::waitFor(client.threadReply(question, context, std::move(history)));
  }

  IndexedDocumentTools tools{biologyPages};
};

// Follows one reply through a search, a page extraction and the reply tool. Each tool exchange
// adds Claude's turn and a user message with the result, so the requests carry 3, 5 and then 7
// messages.
TEST_F(ThreadReplyTest, ClaudeRunsDocumentToolsUntilTheReplyTool) {
  useProvider("claude");
  client.setThreadToolExecutor(tools.executor());
  server.enqueue(ScriptedReply::json(200, claudeReply(R"([{"type":"text","text":"Let me look."},
        {"type":"tool_use","id":"s1","name":"search_document","input":{"query":"Calvin cycle"}}])")));
  // The page goes out as the JSON number 2, yet the executor must receive the text "2".
  server.enqueue(ScriptedReply::json(200, toolUse("e1", "extract_pages", {{"pages", 2}})));
  server.enqueue(ScriptedReply::json(
      200, toolUse("r1", "tarnwick_thread_reply", {{"steps", R"([{"text":"Sugar is made in the stroma."}])"}})));

  // Starts without a user turn, has two assistant turns in a row and already ends with the
  // question. The first request shows what becomes of each: "(context)" is put in front as a user
  // message, a1 and a2 are joined by a blank line, and the trimmed question equals the last turn,
  // so it is sent once.
  const QList<AgentTurn> history{{"assistant", "a1"}, {"assistant", "a2"}, {"user", "Where is sugar made?"}};
  const Result<AgentThreadReply> result = reply("  Where is sugar made? ", history);
  ASSERT_TRUE(result) << result.error().message.toStdString();
  EXPECT_EQ(result->steps, R"([{"text":"Sugar is made in the stroma."}])") << "the steps text comes back unchanged";

  // The model's arguments reach the tools as texts; the search really found the page.
  using Call = std::pair<QString, QMap<QString, QString>>;
  ASSERT_EQ(tools.calls,
            (QList<Call>{{"search_document", {{"query", "Calvin cycle"}}}, {"extract_pages", {{"pages", "2"}}}}));
  const QString searched = tools.run("search_document", {{"query", "Calvin cycle"}});
  EXPECT_TRUE(searched.startsWith("Page 3: The Calvin cycle")) << searched.toStdString();
  EXPECT_EQ(result->retrievedText, searched + "\n\n" + tools.run("extract_pages", {{"pages", "2"}}));

  ASSERT_EQ(server.requestCount(), 3);
  // The Messages API keeps no state between calls, so every request must repeat the system prompt
  // and tools. The choice is still auto because only a fourth exchange would force the reply tool.
  for (int i = 0; i < 3; ++i) {
    const QJsonObject sent = body(i);
    EXPECT_EQ(server.requests()[i].target, "/v1/messages");
    EXPECT_EQ(server.requests()[i].header("x-api-key"), "sk-ant");
    EXPECT_EQ(sent["model"].toString(), "claude-test");
    EXPECT_EQ(sent["max_tokens"].toInt(), 2048);
    EXPECT_EQ(sent["system"].toString(), "T[The passage.]");
    EXPECT_EQ(toolNames(sent), (QStringList{"search_document", "extract_pages", "tarnwick_thread_reply"}));
    EXPECT_EQ(sent["tool_choice"].toObject(), autoChoice) << "exchange " << i;
  }
  EXPECT_JSON_EQ(body(0)["messages"], R"json([{"role":"user","content":"(context)"},
      {"role":"assistant","content":"a1\n\na2"},{"role":"user","content":"Where is sugar made?"}])json");
  // Indexes 0 to 2 are the opening messages, 3 is Claude's turn with its text and tool_use blocks,
  // and 4 is the result. Its tool_use_id must be the call's own id, s1, for the two to be paired.
  const QJsonArray second = body(1)["messages"].toArray();
  ASSERT_EQ(second.size(), 5);
  EXPECT_EQ(second[3]["role"].toString(), "assistant");
  EXPECT_EQ(second[3]["content"].toArray().size(), 2) << "the response's blocks as received";
  EXPECT_EQ(second[4].toObject(),
            (QJsonObject{{"role", "user"},
                         {"content", QJsonArray{QJsonObject{
                                         {"type", "tool_result"}, {"tool_use_id", "s1"}, {"content", searched}}}}}));
  EXPECT_EQ(body(2)["messages"].toArray().size(), 7);
}

TEST_F(ThreadReplyTest, ClaudeReplyShapesAndFallback) {
  useProvider("claude");
  // Text steps pass through unparsed, while array steps are written as compact JSON; citation
  // comes first there because QJsonObject keeps its keys sorted. Plain text becomes a single step:
  // the blocks are joined by a line break and only the outer blanks go, so the space after the
  // quoted word's full stop stays. Blank text or a reply call without steps counts as no reply.
  const struct {
    const char* name;
    QByteArray response;
    Result<QString> expected;
  } cases[] = {
      {"steps as text", toolUse("r", "tarnwick_thread_reply", {{"steps", "not even JSON"}}), QString("not even JSON")},
      {"steps as array",
       toolUse("r", "tarnwick_thread_reply",
               {{"steps", QJsonArray{QJsonObject{{"text", "One."}, {"citation", QJsonObject{{"page", 3}}}}}}}),
       QString(R"([{"citation":{"page":3},"text":"One."}])")},
      {"plain text", claudeReply(R"([{"type":"text","text":" It is \"sugar\". "},{"type":"text","text":"Really."}])"),
       QString(R"([{"text":"It is \"sugar\". \nReally."}])")},
      {"nothing", claudeReply(R"([{"type":"text","text":"  "}])"),
       fail("Claude didn't return a tarnwick_thread_reply tool call.")},
      {"reply tool without steps", toolUse("r", "tarnwick_thread_reply", {{"text", "x"}}),
       fail("Claude didn't return a tarnwick_thread_reply tool call.")},
  };
  // Without an executor the first request already forces the reply tool: one exchange each.
  for (const auto& c : cases) {
    // The server is shared by the cases, so requests are counted from here. Exactly one more means
    // that no nudge follows when the reply tool was forced from the start.
    const int before = server.requestCount();
    server.enqueue(ScriptedReply::json(200, c.response));
    const Result<AgentThreadReply> result = reply("Why?");
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(result->steps, *c.expected) << c.name;
      EXPECT_EQ(result->retrievedText, "") << c.name;
    } else {
      EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before + 1) << c.name;
    EXPECT_EQ(toolNames(lastBody()), QStringList{"tarnwick_thread_reply"}) << c.name;
    EXPECT_EQ(lastBody()["tool_choice"].toObject(), forcedChoice) << c.name;
  }
}

// The fourth exchange forces the reply tool, but the script answers with a search all the same.
// That search still runs, and then the client gives up with an error instead of asking a fifth
// time.
TEST_F(ThreadReplyTest, ClaudeStopsAfterFourExchangesOfToolCalls) {
  useProvider("claude");
  client.setThreadToolExecutor(tools.executor());
  // One response more than the limit, so a client that carried on would get an answer and be
  // caught by the request count of 4.
  for (int i = 0; i < 5; ++i) {
    server.enqueue(ScriptedReply::json(200, toolUse(QString("s%1").arg(i), "search_document", {{"query", "sugar"}})));
  }
  const Result<AgentThreadReply> result = reply("Why?");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Claude didn't produce a reply within the tool-call limit.");
  EXPECT_EQ(server.requestCount(), 4);
  EXPECT_EQ(tools.calls.size(), 4) << "the calls of the last exchange still run";
  const QList<QJsonObject> choices{body(0)["tool_choice"].toObject(), body(1)["tool_choice"].toObject(),
                                   body(2)["tool_choice"].toObject(), body(3)["tool_choice"].toObject()};
  EXPECT_EQ(choices, (QList<QJsonObject>{autoChoice, autoChoice, autoChoice, forcedChoice}));
}

// A response without a usable reply is answered with one nudge, which forces the reply tool.
TEST_F(ThreadReplyTest, ClaudeNudgesOnceTowardsTheReplyTool) {
  const QString nudge =
      "Now return your answer by calling the tarnwick_thread_reply tool, as instructed. Do not answer in plain text.";
  // The API wants each tool_use answered by a tool_result with the same id in the next user
  // message, even if its input was unusable. The nudge text follows in that same message.
  const QJsonObject unansweredReply{
      {"type", "tool_result"},
      {"tool_use_id", "bad"},
      {"content",
       "The steps argument was missing or not a JSON array. Call tarnwick_thread_reply again with steps "
       "as a JSON array."},
      {"is_error", true}};
  // Each first response has status 200, so a body that isn't JSON counts as an unusable reply and
  // not as a provider error. Empty nudgeMessages stands for the case where no turn is added and
  // the nudge is appended to the question.
  const struct {
    const char* name;
    QByteArray first;
    QJsonArray nudgeMessages;  // what the second request adds after the question
  } cases[] = {
      {"plain text", claudeReply(R"([{"type":"text","text":"Sugar."}])"),
       QJsonArray{QJsonObject{{"role", "assistant"}, {"content", parseJson(R"([{"type":"text","text":"Sugar."}])")}},
                  QJsonObject{{"role", "user"}, {"content", nudge}}}},
      // An empty turn would be refused, so the nudge joins the question.
      {"body not JSON", "<html>busy</html>", QJsonArray{}},
      // The unread reply-tool call is answered before the nudge, as the endpoint requires.
      {"reply tool without steps", toolUse("bad", "tarnwick_thread_reply", {}),
       QJsonArray{
           QJsonObject{{"role", "assistant"}, {"content", parseJson(R"([{"type":"tool_use","id":"bad",
                                  "name":"tarnwick_thread_reply","input":{}}])")}},
           QJsonObject{{"role", "user"},
                       {"content", QJsonArray{unansweredReply, QJsonObject{{"type", "text"}, {"text", nudge}}}}}}},
  };
  useProvider("claude");
  client.setThreadToolExecutor(tools.executor());
  for (const auto& c : cases) {
    const int before = server.requestCount();
    server.enqueue(ScriptedReply::json(200, c.first));
    // Plain text again, although the tool was forced. The client wraps it as a single step and
    // does not nudge a second time, hence exactly two requests per case.
    server.enqueue(ScriptedReply::json(200, claudeReply(R"([{"type":"text","text":"Still plain."}])")));
    const Result<AgentThreadReply> result = reply("Why?");
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->steps, R"([{"text":"Still plain."}])") << c.name << ": a second plain answer is the fallback";
    ASSERT_EQ(server.requestCount(), before + 2) << c.name;
    EXPECT_EQ(body(before)["tool_choice"].toObject(), autoChoice) << c.name;
    EXPECT_EQ(lastBody()["tool_choice"].toObject(), forcedChoice) << c.name;
    QJsonArray expected{QJsonObject{{"role", "user"}, {"content", "Why?"}}};
    // Replaces the bare question with one message holding "Why?", a blank line and the nudge; the
    // loop below then appends nothing.
    if (c.nudgeMessages.isEmpty()) expected = {QJsonObject{{"role", "user"}, {"content", "Why?\n\n" + nudge}}};
    for (const QJsonValue& message : c.nudgeMessages) expected.append(message);
    EXPECT_EQ(lastBody()["messages"].toArray(), expected) << c.name << ": " << jsonText(lastBody()["messages"]);
  }
  EXPECT_TRUE(tools.calls.isEmpty());
}

// The steps value 7 is neither text nor an array, so r0 cannot serve as the reply. The search next
// to it still runs, and both calls are answered in one user message in the order they were made.
// Only the search result counts as retrieved text, not the error sent for r0.
TEST_F(ThreadReplyTest, ClaudeRunsSearchBesideAnUnreadableReplyTool) {
  useProvider("claude");
  client.setThreadToolExecutor(tools.executor());
  server.enqueue(ScriptedReply::json(200, claudeReply(R"([
      {"type":"tool_use","id":"r0","name":"tarnwick_thread_reply","input":{"steps":7}},
      {"type":"tool_use","id":"s0","name":"search_document","input":{"query":"mitosis"}}])")));
  server.enqueue(ScriptedReply::json(200, toolUse("r1", "tarnwick_thread_reply", {{"steps", "[]"}})));
  const Result<AgentThreadReply> result = reply("Why?");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->steps, "[]");
  const QString found = tools.run("search_document", {{"query", "mitosis"}});
  EXPECT_TRUE(found.startsWith("Page 1:")) << found.toStdString();
  EXPECT_EQ(result->retrievedText, found);
  const QJsonArray results = lastBody()["messages"].toArray().last()["content"].toArray();
  // Two entries also mean that no nudge text was added beside the results.
  ASSERT_EQ(results.size(), 2) << "every tool call of the turn is answered";
  EXPECT_EQ(results[0]["tool_use_id"].toString(), "r0");
  EXPECT_TRUE(results[0]["is_error"].toBool());
  EXPECT_EQ(results[1]["tool_use_id"].toString(), "s0");
  EXPECT_EQ(results[1]["content"].toString(), found);
}

// A JSON error body supplies the message; without JSON the status code is reported. Errors in the
// settings end the call before anything is sent.
TEST_F(ThreadReplyTest, ClaudeFailures) {
  useProvider("claude");
  const struct {
    const char* name;
    ScriptedReply response;
    const char* message;
  } cases[] = {
      {"401 with message", ScriptedReply{401, R"({"type":"error","error":{"message":"invalid x-api-key"}})"},
       "Claude error: invalid x-api-key"},
      {"529 without JSON", ScriptedReply{529, "Overloaded", "text/plain"}, "Claude HTTP error: 529"},
  };
  for (const auto& c : cases) {
    server.enqueue(c.response);
    const Result<AgentThreadReply> result = reply("Why?");
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
  const int sent = server.requestCount();
  env.set("CLAUDE_API_KEY", "");
  EXPECT_EQ(reply("Why?"), fail("Set CLAUDE_API_KEY in settings to use Claude."));
  // Gives the key back so that the endpoint is the only setting at fault.
  env.set("CLAUDE_API_KEY", "k");
  env.set("TARNWICK_ANTHROPIC_BASE_URL", "not a url");
  EXPECT_EQ(reply("Why?"), fail("Invalid Claude endpoint."));
  EXPECT_EQ(server.requestCount(), sent);
}

// Two replies written at the same time each come back with what their own tools retrieved.
TEST_F(ThreadReplyTest, ConcurrentRepliesKeepTheirOwnGrounding) {
  useProvider("claude");
  // Counts tool runs across both replies, so every result text is different and shows which run it
  // came from.
  int run = 0;
  client.setThreadToolExecutor(
      [&run](QString, QMap<QString, QString>) -> QCoro::Task<QString> { co_return QString("result %1").arg(++run); });
  // The search answers are held until both replies have asked, so each reply gets exactly one search whatever
  // order the requests arrive in.
  for (int i = 0; i < 2; ++i) {
    ScriptedReply search = ScriptedReply::json(200, toolUse("s", "search_document", {}));
    search.held = true;
    server.enqueue(search);
  }
  for (int i = 0; i < 2; ++i) {
    server.enqueue(ScriptedReply::json(200, toolUse("r", "tarnwick_thread_reply", {{"steps", "[]"}})));
  }
  // QCoro tasks start when they are called, so both requests are under way before either is waited
  // for.
  QCoro::Task<Result<AgentThreadReply>> first = client.threadReply("One?", "ctx", {});
  QCoro::Task<Result<AgentThreadReply>> second = client.threadReply("Two?", "ctx", {});
  // With an earlier release, the first reply could come back for its second answer before the
  // other had asked. It would then take the other's search from the queue and run two tools.
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 2; }));
  server.release();
  const Result<AgentThreadReply> a = QCoro::waitFor(first);
  const Result<AgentThreadReply> b = QCoro::waitFor(second);
  ASSERT_TRUE(a && b);
  // Compared as a set because either reply may run its tool first. Shared grounding would show up
  // as both results in one text.
  EXPECT_EQ(QSet<QString>({a->retrievedText, b->retrievedText}), QSet<QString>({"result 1", "result 2"}));
}

// White space alone yields empty steps for each provider, even with history and an executor
// present, and neither the server nor the local model is asked.
TEST_F(ThreadReplyTest, BlankQuestionAsksNobody) {
  client.setThreadToolExecutor(tools.executor());
  for (const char* provider : {"claude", "openai", "gemini", "local"}) {
    useProvider(provider);
    EXPECT_EQ(reply(" \n\t", {{"user", "earlier"}}), (AgentThreadReply{"[]", ""})) << provider;
  }
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_TRUE(localModel.prompts.isEmpty());
}

// The limit counts characters as a reader sees them, not UTF-16 units. The 16000 accented letters
// take 32000 units, so a cut by units would keep only 8000 of them.
TEST_F(ThreadReplyTest, SystemPromptTakesTheFirstSixteenThousandCharacters) {
  useProvider("openai");
  server.enqueue(ScriptedReply::json(200, R"({"choices":[{"message":{"content":"[]"}}]})"));
  // Each "e" with its combining accent is one character of two code units.
  const QString context = QString("e\u0301").repeated(16000) + "TAIL";
  ASSERT_TRUE(QCoro::waitFor(client.threadReply("Q", context, {})));
  const QString system = lastBody()["messages"][0]["content"].toString();
  EXPECT_TRUE(system.startsWith("T[" + QString("e\u0301").repeated(16000) + "]")) << "cut at 16000 characters";
  EXPECT_FALSE(system.contains("TAIL"));
}

// The client keeps everything from the first opening bracket to the last closing one, by position
// alone. In the first case the [1] in the closing prose extends the cut, so the fence and "Done"
// stay in the steps.
TEST_F(ThreadReplyTest, OpenAIRepliesAreCutToTheirStepsArray) {
  useProvider("openai");
  const QString instruction =
      "\n\nReturn ONLY a JSON array of 1-4 objects shaped as:\n"
      R"([{"text":"...","relevance":"...","citation":{"quote":"verbatim source quote","page":1}}])"
      "\nCite only supplied document context. User question: ";
  // Guards the expected text itself: a slip in the pieces joined above that changes the length
  // fails here, before the long comparisons in the loop.
  ASSERT_EQ(instruction.size(), 194);
  const struct {
    const char* name;
    ScriptedReply response;
    Result<QString> expected;
  } cases[] = {
      {"fenced with prose",
       {200, R"({"choices":[{"message":{"content":"Here:\n```json\n[{\"text\":\"A\"}]\n```\nDone [1]."}}]})"},
       QString(R"([{"text":"A"}]
```
Done [1])")},
      {"brackets reversed",
       {200, R"({"choices":[{"message":{"content":"] then ["}}]})"},
       fail("OpenAI didn't return a JSON steps array.")},
      {"http error", {401, R"({"error":{"message":"Incorrect API key"}})"}, fail("OpenAI error: Incorrect API key")},
  };
  for (const auto& c : cases) {
    server.enqueue(c.response);
    // The trimmed question ends the system message and is also the last user message. It isn't
    // added again, since the history already ends with it.
    const Result<AgentThreadReply> result = reply(" Why? ", {{"assistant", "a"}, {"user", "Why?"}});
    EXPECT_EQ(stepsOf(result), c.expected) << c.name;
    EXPECT_EQ(server.requests().last().target, "/v1/chat/completions");
    EXPECT_EQ(lastBody()["messages"].toArray(),
              (QJsonArray{QJsonObject{{"role", "system"}, {"content", "T[The passage.]" + instruction + "Why?"}},
                          QJsonObject{{"role", "assistant"}, {"content", "a"}},
                          QJsonObject{{"role", "user"}, {"content", "Why?"}}}))
        << c.name;
  }
  env.set("OPENAI_API_KEY", "");
  EXPECT_EQ(reply("Why?"), fail("Set OPENAI_API_KEY in settings to use OpenAI."));
}

// The prompt, question and format instructions travel together in the last user message, in place
// of the bare question that ends the history. Assistant turns take the role name model.
TEST_F(ThreadReplyTest, GeminiSendsTheQuestionOnceAndCutsTheArray) {
  useProvider("gemini");
  const QString closing =
      "T[The passage.]\n\nUser question: Why?\n\nRespond with ONLY a JSON array like "
      R"([{"text": "...", "citation": {"quote": "...", "page": 1}}])"
      " \u2014 nothing else.";
  // Parts are joined without a separator before the cut, so the two halves form one array. Only
  // the first candidate counts: the [9] of the second would otherwise move the last closing
  // bracket. An HTTP error reports the status here, not the message in the body.
  const struct {
    const char* name;
    ScriptedReply response;
    Result<QString> expected;
  } cases[] = {
      {"array over two parts",
       {200, R"({"candidates":[{"content":{"parts":[{"text":"Sure: [{\"text\":"},{"text":"\"A\"}] ok"}]}},
                               {"content":{"parts":[{"text":"[9]"}]}}]})"},
       QString(R"([{"text":"A"}])")},
      {"no array",
       {200, R"({"candidates":[{"content":{"parts":[{"text":"No idea."}]}}]})"},
       fail("Gemini didn't return a JSON steps array.")},
      {"no candidates", {200, "{}"}, fail("Gemini didn't return a JSON steps array.")},
      {"http 400", {400, R"({"error":{"message":"API key not valid"}})"}, fail("Gemini HTTP error: 400")},
  };
  for (const auto& c : cases) {
    server.enqueue(c.response);
    const Result<AgentThreadReply> result =
        reply("Why?", {{"user", "first"}, {"assistant", "answer"}, {"user", "Why?"}});
    EXPECT_EQ(stepsOf(result), c.expected) << c.name;
    EXPECT_EQ(server.requests().last().target, "/v1beta/models/gemini-test:generateContent");
    const QJsonArray contents{parseJson(R"({"role":"user","parts":[{"text":"first"}]})"),
                              parseJson(R"({"role":"model","parts":[{"text":"answer"}]})"),
                              QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", closing}}}}}};
    EXPECT_EQ(lastBody(), (QJsonObject{{"contents", contents}})) << c.name << ": " << jsonText(lastBody());
  }
  env.set("GEMINI_API_KEY", "");
  EXPECT_EQ(reply("Why?"), fail("Set GEMINI_API_KEY in settings to use the agent."));
}

// The prompt holds the trimmed question but none of the history, and the model's plain answer is
// wrapped as a single step.
TEST_F(ThreadReplyTest, LocalProviderUsesTheOnDeviceModel) {
  useProvider("local");
  const QString context = "Photosynthesis turns sunlight into chemical energy inside the cells of green plants.";
  const Result<AgentThreadReply> result = reply("  Why?  ", {{"user", "ignored"}}, context);
  ASSERT_TRUE(result);
  const QJsonArray steps = QJsonDocument::fromJson(result->steps.toUtf8()).array();
  ASSERT_EQ(steps.size(), 1);
  EXPECT_EQ(steps[0]["text"].toString(), "Photosynthesis turns sunlight into chemical energy in plant cells.");
  ASSERT_EQ(localModel.prompts.size(), 1);
  EXPECT_TRUE(localModel.prompts[0].contains("User question: Why?"));
  EXPECT_FALSE(localModel.prompts[0].contains("ignored"));
  EXPECT_EQ(server.requestCount(), 0);
}

// Only bracket positions matter: "a [1] b [2] c" keeps the text between the two arrays. When the
// last closing bracket comes before the first opening one, or either is absent, there is no
// result.
TEST(StepsArray, CutsFromTheFirstOpeningToTheLastClosingBracket) {
  const struct {
    const char* text;
    std::optional<QString> expected;
  } cases[] = {
      {"[1]", "[1]"},
      {"a [1] b [2] c", "[1] b [2]"},
      {"] only [", std::nullopt},
      {"no brackets", std::nullopt},
      {"[ open only", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentReplyDecoding::stepsArray(c.text), c.expected) << c.text;
}

}  // namespace

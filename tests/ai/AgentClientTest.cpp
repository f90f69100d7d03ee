/*
 * Checks how the client turns a question into a provider's request, and the provider's answer into
 * a reply, a tool call or an error. A typical test selects a provider, queues a scripted answer on
 * the fixture's server, asks, and then inspects the request the server recorded. The answer has to
 * be queued first, because the ask helper returns only when the exchange is over. On-device
 * questions go to the fixture's local model instead, which records its prompts. The timeout test
 * moves the fixture's clock by hand and so needs no real minute.
 */
#include "ai/AssistantTools.h"
#include "ai/LocalServerModel.h"

#include "JsonTestSupport.h"
#include "ProviderClientFixture.h"
#include "support/Waiting.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The page index, the size and the position label reappear in the text expected by the figure
// tests, so a change here must be made there too. Index 1 is "top right", any other index
// "center".
PDFPageImage figure(int index, const QByteArray& jpeg) {
  PDFPageImage image;
  image.index = index;
  image.pdfPageIndex = 6;
  image.jpegData = jpeg;
  image.positionLabel = index == 1 ? "top right" : "center";
  image.renderWidth = 640;
  image.renderHeight = 480;
  return image;
}

class AgentClientTest : public ProviderClientFixture {
 protected:
  // The base fixture is set up before the prompt is written. The template is this short so that
  // tests can compare the whole system text, such as "SYSTEM[The page text.]".
  void SetUp() override {
    ProviderClientFixture::SetUp();
    writePrompt("agent_system", "SYSTEM[{{DOCUMENT_CONTEXT}}]");
  }

  // Runs the event loop until the task has finished, so a test can treat the exchange as one
  // blocking call.
  Result<AgentAskResult> ask(AgentQuestion question) { return QCoro::waitFor(client.ask(std::move(question))); }

  // The blanks around the context are deliberate: tests that expect "SYSTEM[The page text.]"
  // thereby also check that the client trims it.
  static AgentQuestion question(const QString& text, QList<AgentTurn> history = {}) {
    AgentQuestion q;
    q.question = text;
    q.documentContext = "  The page text.  ";
    q.history = std::move(history);
    return q;
  }
};

// Input made only of white space is answered with a fixed reply, which counts as a success and not
// as an error, whichever provider is selected.
TEST_F(AgentClientTest, BlankQuestionOrContextAnswersWithoutAsking) {
  for (const char* provider : {"claude", "openai", "gemini", "local"}) {
    useProvider(provider);
    // The first question keeps its document and the second keeps its text, so each of the two
    // guards is exercised alone.
    AgentQuestion blankQuestion = question(" \n\t ");
    EXPECT_EQ(ask(blankQuestion), AgentAskResult::reply("No question provided.")) << provider;
    AgentQuestion noDocument = question("What is this?");
    noDocument.documentContext = "\n  \n";
    EXPECT_EQ(ask(noDocument),
              AgentAskResult::reply("I can answer this better after a document is open. Try :open <path|url> first."))
        << provider;
  }
  // Four providers with two questions each make eight asks, and none may reach the server or the
  // local model.
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_TRUE(localModel.prompts.isEmpty());
}

// Both kinds of bad configuration must fail with a message for the user before a request is made.
// The key message names the variable to set, and the endpoint message names the provider.
TEST_F(AgentClientTest, MissingKeysAndBadEndpointsAreErrors) {
  const struct {
    const char* provider;
    const char* keyVariable;
    const char* message;
  } cases[] = {
      {"claude", "CLAUDE_API_KEY", "Set CLAUDE_API_KEY in settings to use Claude."},
      {"openai", "OPENAI_API_KEY", "Set OPENAI_API_KEY in settings to use OpenAI."},
      {"gemini", "GEMINI_API_KEY", "Set GEMINI_API_KEY in settings to use the agent."},
  };
  for (const auto& c : cases) {
    useProvider(c.provider);
    env.set(c.keyVariable, "");
    const Result<AgentAskResult> result = ask(question("Why?"));
    // The assertion stops the test on an unexpected success, since reading the error of a
    // successful result is not allowed.
    ASSERT_FALSE(result) << c.provider;
    EXPECT_EQ(result.error().message, c.message);
  }
  // The loop above changed all three keys. They are given values again so that the endpoint is the
  // only thing left to fail on.
  env.set("CLAUDE_API_KEY", "k");
  env.set("GEMINI_API_KEY", "k");
  env.set("OPENAI_API_KEY", "k");
  // Only the first entry spells out std::tuple; the element type of the list is deduced from it,
  // and the braces that follow convert to it.
  for (const auto& [provider, variable, message] :
       {std::tuple{"claude", "TARNWICK_ANTHROPIC_BASE_URL", "Invalid Claude endpoint."},
        {"gemini", "TARNWICK_GEMINI_BASE_URL", "Invalid Gemini endpoint."},
        {"openai", "TARNWICK_OPENAI_BASE_URL", "Invalid OpenAI endpoint."}}) {
    useProvider(provider);
    env.set(variable, "ftp://example.org");
    const Result<AgentAskResult> result = ask(question("Why?"));
    ASSERT_FALSE(result) << provider;
    EXPECT_EQ(result.error().message, message);
  }
  // Three key failures and three endpoint failures, six asks in all, sent nothing.
  EXPECT_EQ(server.requestCount(), 0);
}

// Calls the conversion directly, without a server. Neighbouring turns of one role are joined by a
// blank line, and a history that opens with the assistant gets a "(context)" user turn in front,
// so roles alternate from a user turn on.
TEST_F(AgentClientTest, AnthropicConversationAlternatesAndOpensWithTheUser) {
  using Turns = QList<AgentTurn>;
  // The question is used only when the history is empty: in the last two cases "Q" is passed but
  // appears nowhere in the result. Role names are compared without regard to case, and a name
  // other than "assistant" counts as the user, so "you" and "agent" become neighbours and merge
  // into "y\n\nz".
  const struct {
    const char* name;
    Turns history;
    // One case needs a named raw-string delimiter because its text contains a closing bracket
    // followed by a quote, which would end a plain raw string.
    const char* messages;
  } cases[] = {
      {"empty history", {}, R"([{"role":"user","content":"Q"}])"},
      {"assistant first",
       {{"assistant", "earlier"}, {"user", "Q"}},
       R"json([{"role":"user","content":"(context)"},{"role":"assistant","content":"earlier"},
           {"role":"user","content":"Q"}])json"},
      {"same roles merge",
       {{"user", "a"}, {"user", "b"}, {"assistant", "c"}},
       R"([{"role":"user","content":"a\n\nb"},{"role":"assistant","content":"c"}])"},
      {"roles by name",
       {{"system", "s"}, {"ASSISTANT", "x"}, {"you", "y"}, {"agent", "z"}},
       R"([{"role":"user","content":"s"},{"role":"assistant","content":"x"},{"role":"user","content":"y\n\nz"}])"},
  };
  for (const auto& c : cases) {
    QJsonArray messages;
    for (const AgentFlexMessage& message : AgentClient::anthropicMessages(c.history, "Q", {})) {
      messages.append(message.toJson());
    }
    EXPECT_JSON_EQ(messages, c.messages) << c.name;
  }
}

TEST_F(AgentClientTest, AnthropicRequestCarriesPromptToolsAndFigures) {
  useProvider("claude");
  // The context is sent as a line break, 16000 letters and "TAIL", and exactly the 16000 letters
  // are expected back. That fixes the order: trim first, then cut. Cutting first would spend one
  // character on the line break and leave 15999.
  const QString longContext = QString(16000, 'x') + "TAIL";
  // A forced final reply offers a single tool and requires its use, while the document tools are
  // offered without a required choice.
  const struct {
    const char* name;
    bool includeTools;
    bool forceFinal;
    int tools;
    bool toolChoice;
  } cases[] = {
      {"document tools", true, false, 8, false},
      {"forced final reply", false, true, 1, true},
      {"neither", false, false, 0, false},
  };
  for (const auto& c : cases) {
    server.enqueue(ScriptedReply::json(200, R"({"content":[{"type":"text","text":"ok"}]})"));
    AgentQuestion q = question("  Q  ", {{"assistant", "hello"}, {"user", "Q"}});
    q.documentContext = "\n" + longContext;
    q.includeTools = c.includeTools;
    q.forceFinalResponse = c.forceFinal;
    ASSERT_EQ(ask(q), AgentAskResult::reply("ok")) << c.name;

    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    const QJsonObject body = lastBody();
    EXPECT_EQ(body["model"].toString(), "claude-test");
    EXPECT_EQ(body["max_tokens"].toInt(), 4096);
    EXPECT_EQ(body["system"].toString(), "SYSTEM[" + QString(16000, 'x') + "]") << "context cut to 16000";
    // The history opens with the assistant, so the three messages are the added context turn,
    // "hello" and "Q".
    EXPECT_EQ(body["messages"].toArray().size(), 3);
    EXPECT_EQ(body["tools"].toArray().size(), c.tools) << c.name;
    // Without tools the key must be absent altogether; an empty array would pass the size check
    // above but not this one.
    EXPECT_EQ(body.contains("tools"), c.tools > 0) << c.name;
    EXPECT_EQ(body.contains("tool_choice"), c.toolChoice) << c.name;
    if (c.toolChoice) {
      EXPECT_JSON_EQ(body["tool_choice"], R"({"type":"tool","name":"tarnwick_response"})");
      // The tool required by the choice has to be the one actually offered.
      EXPECT_EQ(body["tools"][0]["name"].toString(), AssistantTools::finalToolName);
    }
  }

  // Two figures: only the last user message becomes blocks, in this order.
  server.enqueue(ScriptedReply::json(200, R"({"content":[{"type":"text","text":"ok"}]})"));
  AgentQuestion q = question("Q", {{"user", "first"}, {"assistant", "answer"}, {"user", "Q"}});
  // A hex escape runs on for as long as hex digits follow. The letters after these escapes are not
  // hex digits, so each escape ends where it should; a word starting with a to f would be absorbed
  // into it.
  q.figures = {figure(1, "\xff\xd8one"), figure(2, "\xff\xd8two")};
  ASSERT_TRUE(ask(q));
  const QJsonArray messages = lastBody()["messages"].toArray();
  ASSERT_EQ(messages.size(), 3);
  EXPECT_TRUE(messages[0]["content"].isString());
  EXPECT_TRUE(messages[1]["content"].isString());
  // The page number is printed as stored in the image, 6, with nothing added. The multiplication
  // sign is written with a four-digit escape, which cannot absorb the 480 after it.
  const QString header =
      "EMBEDDED FIGURE IMAGES \u2014 cropped raster images extracted from the PDF page, provided "
      "as visual context.\n\nFigure 1 (top right, 640\u00D7480px, pdf_page=6)\n"
      "Figure 2 (center, 640\u00D7480px, pdf_page=6)";
  // One header, a label and an image for each figure, and the question last: 1 + 2 * 2 + 1 = 6
  // blocks. The image data is the base64 form of the bytes as they were given.
  const QJsonArray expected{
      QJsonObject{{"type", "text"}, {"text", header}},
      QJsonObject{{"type", "text"}, {"text", "Figure 1:"}},
      QJsonObject{{"type", "image"},
                  {"source", QJsonObject{{"type", "base64"},
                                         {"media_type", "image/jpeg"},
                                         {"data", QString(QByteArray("\xff\xd8one").toBase64())}}}},
      QJsonObject{{"type", "text"}, {"text", "Figure 2:"}},
      QJsonObject{{"type", "image"},
                  {"source", QJsonObject{{"type", "base64"},
                                         {"media_type", "image/jpeg"},
                                         {"data", QString(QByteArray("\xff\xd8two").toBase64())}}}},
      QJsonObject{{"type", "text"}, {"text", "Q"}},
  };
  EXPECT_EQ(messages[2]["content"].toArray(), expected);
}

// Every way a reply can come back, for each provider.
TEST_F(AgentClientTest, RepliesMapToTextToolCallsOrErrors) {
  // A fenced block in a text answer is passed on unchanged as a reply, although the same content
  // sent through the tool of that name is a tool call.
  const QString fenced = "```tarnwick_response\n{\"callout\":\"Hi\"}\n```";
  // A QJsonDocument holds an array or an object at its top level, not a bare string. The text is
  // therefore wrapped in an array, and the two brackets are cut off again, leaving a quoted and
  // escaped string to paste into the bodies below.
  const QByteArray fencedJson = QJsonDocument(QJsonArray{fenced}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  // The first tool call decides. If it has a name it wins even over text that came before it; if
  // its name is blank, the text is used and later calls are ignored. Arguments arrive as strings:
  // the number 3 becomes "3" and the list [1] becomes "[1]".
  const struct {
    const char* name;
    const char* provider;
    // Text parts are joined by a line break and only the ends are trimmed, so " one " and "two\n"
    // give "one \ntwo". Gemini's second candidate is ignored. A failing status quotes the
    // provider's own message when the body has one and falls back to the status number otherwise.
    ScriptedReply reply;
    // An expected failure with an empty message means the body was unreadable; the loop then looks
    // only for "could not be read" and leaves the rest of the wording open.
    Result<AgentAskResult> expected;
  } cases[] = {
      {"claude final tool",
       "claude",
       {200, R"({"content":[{"type":"tool_use","id":"t1","name":"tarnwick_response",
                             "input":{"callout":"Hi","steps":[1]}}]})"},
       AgentAskResult::toolCall("tarnwick_response", {{"callout", "Hi"}, {"steps", "[1]"}})},
      {"claude fenced block",
       "claude",
       {200, R"({"content":[{"type":"text","text":)" + fencedJson + "}]}"},
       AgentAskResult::reply(fenced)},
      {"claude plain text",
       "claude",
       {200, R"({"content":[{"type":"text","text":" one "},{"type":"thinking"},{"type":"text","text":"two\n"}]})"},
       AgentAskResult::reply("one \ntwo")},
      {"claude text then tool",
       "claude",
       {200, R"({"content":[{"type":"text","text":"Let me look."},
                            {"type":"tool_use","name":"find_pages","input":{"query":"cells","limit":3}}]})"},
       AgentAskResult::toolCall("find_pages", {{"query", "cells"}, {"limit", "3"}})},
      {"claude unnamed tool first",
       "claude",
       {200, R"({"content":[{"type":"tool_use","name":""},{"type":"tool_use","name":"find_pages"},
                            {"type":"text","text":"t"}]})"},
       AgentAskResult::reply("t")},
      {"claude blank texts",
       "claude",
       {200, R"({"content":[{"type":"text","text":"  "}]})"},
       AgentAskResult::reply("No response from Claude.")},
      {"claude 529 with message",
       "claude",
       {529, R"({"error":{"type":"overloaded","message":"Overloaded"}})"},
       fail("Claude error: Overloaded")},
      {"claude 500 empty", "claude", {500, ""}, fail("Claude HTTP error: 500")},
      {"claude malformed", "claude", {200, "{\"content\": [oops"}, fail("")},
      {"gemini text then call",
       "gemini",
       {200, R"({"candidates":[{"content":{"parts":[
                  {"text":"Looking."},{"functionCall":{"name":"find_pages","args":{"query":"x"}}}]}}]})"},
       AgentAskResult::toolCall("find_pages", {{"query", "x"}})},
      {"gemini blank call name",
       "gemini",
       {200, R"({"candidates":[{"content":{"parts":[
                  {"functionCall":{"name":"  "}},{"text":"plain"},{"functionCall":{"name":"go"}}]}}]})"},
       AgentAskResult::reply("plain")},
      {"gemini fenced block",
       "gemini",
       {200, R"({"candidates":[{"content":{"parts":[{"text":)" + fencedJson + "}]}}]}"},
       AgentAskResult::reply(fenced)},
      {"gemini texts joined",
       "gemini",
       {200, R"({"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b "}]}},
                               {"content":{"parts":[{"text":"c"}]}}]})"},
       AgentAskResult::reply("a\nb")},
      {"gemini nothing", "gemini", {200, "{}"}, AgentAskResult::reply("No response from Gemini.")},
      {"gemini 400 with message",
       "gemini",
       {400, R"({"error":{"code":400,"message":"API key not valid."}})"},
       fail("Gemini error: API key not valid.")},
      {"gemini 503 no message", "gemini", {503, R"({"error":{}})"}, fail("Gemini HTTP error: 503")},
      {"gemini malformed", "gemini", {200, R"({"candidates":{"not":"a list"}})"}, fail("")},
      {"openai text",
       "openai",
       {200, R"({"choices":[{"message":{"role":"assistant","content":"  Answer.\n"}}]})"},
       AgentAskResult::reply("Answer.")},
      {"openai no choices", "openai", {200, R"({"choices":[]})"}, AgentAskResult::reply("No response from OpenAI.")},
      {"openai 401 with message",
       "openai",
       {401, R"({"error":{"message":"Incorrect API key provided"}})"},
       fail("OpenAI error: Incorrect API key provided")},
      {"openai 500 not json", "openai", {500, "<html>"}, fail("OpenAI HTTP error: 500")},
      {"openai malformed", "openai", {200, "not json"}, fail("")},
  };
  for (const auto& c : cases) {
    useProvider(c.provider);
    server.enqueue(c.reply);
    const Result<AgentAskResult> result = ask(question("Q"));
    // Success and failure must match before either side is read, because the branches below take
    // the value or the error of both results.
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(*result, *c.expected) << c.name;
    } else if (!c.expected.error().message.isEmpty()) {
      EXPECT_EQ(result.error().message, c.expected.error().message) << c.name;
    } else {
      EXPECT_TRUE(result.error().message.contains("could not be read"))
          << c.name << ": " << result.error().message.toStdString();
    }
  }
}

// The limit is checked from both sides: still pending after 59 seconds, failed after one more.
TEST_F(AgentClientTest, AnExchangeThatOutlivesSixtySecondsFails) {
  ScriptedReply held = ScriptedReply::json(200, R"({"content":[{"type":"text","text":"late"}]})");
  held.held = true;
  for (const char* provider : {"claude", "gemini", "openai"}) {
    useProvider(provider);
    server.enqueue(held);
    // The count is taken before asking so that the wait below is for this provider's request and
    // not an earlier one.
    const int before = server.requestCount();
    // The task is started directly because the ask helper would not return while the answer is
    // held back.
    QCoro::Task<Result<AgentAskResult>> pending = client.ask(question("Q"));
    // The clock may move only once the request has reached the server; moved sooner, it could run
    // ahead of the exchange being timed.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == before + 1; })) << provider;
    clock.advance(59s);
    EXPECT_FALSE(pending.isReady()) << provider;
    clock.advance(1s);
    const Result<AgentAskResult> result = QCoro::waitFor(pending);
    ASSERT_FALSE(result) << provider;
    EXPECT_EQ(result.error().message, "The request timed out.");
  }
  // Three providers and one request each: a timeout must not send the question again.
  EXPECT_EQ(server.requestCount(), 3) << "no retry";
}

// Gemini names the assistant's role "model" and takes the system text in a field of its own,
// outside the turns.
TEST_F(AgentClientTest, GeminiSendsRolesSystemInstructionFiguresAndTools) {
  useProvider("gemini");
  server.enqueue(ScriptedReply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"));
  AgentQuestion q = question("Q", {{"user", "first"}, {"assistant", "earlier answer"}, {"user", "Q"}});
  q.includeTools = true;
  q.figures = {figure(1, "\xff\xd8img")};
  ASSERT_EQ(ask(q), AgentAskResult::reply("ok"));

  const RecordedRequest request = server.requests().last();
  EXPECT_EQ(request.target, "/v1beta/models/gemini-test:generateContent") << "no key in the address";
  EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
  const QJsonObject body = lastBody();
  EXPECT_JSON_EQ(body["systemInstruction"], R"({"parts":[{"text":"SYSTEM[The page text.]"}]})");
  const QJsonArray contents = body["contents"].toArray();
  ASSERT_EQ(contents.size(), 3);
  EXPECT_JSON_EQ(contents[0], R"({"role":"user","parts":[{"text":"first"}]})");
  EXPECT_JSON_EQ(contents[1], R"({"role":"model","parts":[{"text":"earlier answer"}]})");
  // One figure gives four parts: header, caption, image and question. Unlike the Anthropic form,
  // the header does not list the figures; each caption carries the position, size and page itself.
  const QJsonObject expectedLast{
      {"role", "user"},
      {"parts",
       QJsonArray{
           QJsonObject{{"text",
                        "EMBEDDED FIGURE IMAGES \u2014 cropped raster images extracted from the PDF page, "
                        "provided as visual context."}},
           QJsonObject{{"text", "Figure 1 (top right, 640\u00D7480px, pdf_page=6):"}},
           QJsonObject{{"inline_data", QJsonObject{{"mime_type", "image/jpeg"},
                                                   {"data", QString(QByteArray("\xff\xd8img").toBase64())}}}},
           QJsonObject{{"text", "Q"}},
       }},
  };
  EXPECT_EQ(contents[2].toObject(), expectedLast);
  const QJsonArray tools = body["tools"].toArray();
  // All eight declarations sit inside a single tools entry, so the outer array has size 1.
  ASSERT_EQ(tools.size(), 1);
  EXPECT_EQ(tools[0]["function_declarations"].toArray().size(), 8);

  // A second question with neither history nor tools: the question becomes the only turn, and the
  // tools key is left out.
  server.enqueue(ScriptedReply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"));
  ASSERT_TRUE(ask(question("Q")));
  EXPECT_JSON_EQ(lastBody()["contents"], R"([{"role":"user","parts":[{"text":"Q"}]}])");
  EXPECT_FALSE(lastBody().contains("tools"));
}

// Unlike the Anthropic conversion, this one adds no opening context turn before an assistant and
// does not merge the two user turns in a row.
TEST_F(AgentClientTest, OpenAIKeepsEveryTurnAfterTheSystemMessage) {
  useProvider("claude");
  server.enqueue(ScriptedReply::json(200, R"({"choices":[{"message":{"content":"fine"}}]})"));
  AgentQuestion q = question("Q", {{"assistant", "hi"}, {"user", "a"}, {"user", "Q"}});
  q.model = "gpt-caller";  // the caller's model picks the provider, whatever the settings say
  q.includeTools = true;
  q.figures = {figure(1, "img")};
  ASSERT_EQ(ask(q), AgentAskResult::reply("fine"));

  const RecordedRequest request = server.requests().last();
  EXPECT_EQ(request.target, "/v1/chat/completions");
  EXPECT_EQ(request.header("authorization"), "Bearer sk-oa");
  // The whole body is compared, so this also shows that the requested tools and the figure are not
  // sent to this provider.
  EXPECT_JSON_EQ(lastBody(), R"({"model":"gpt-caller","max_completion_tokens":4096,"messages":[
      {"role":"system","content":"SYSTEM[The page text.]"},{"role":"assistant","content":"hi"},
      {"role":"user","content":"a"},{"role":"user","content":"Q"}]})");

  // Called directly, the chat function reports a missing key with the same message that a question
  // gets, although the fixture's key served the request above.
  const Result<QString> direct = QCoro::waitFor(client.openAIChat("", {}, "Q", "", "gpt-test"));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message, "Set OPENAI_API_KEY in settings to use OpenAI.");

  AgentQuestion ignored = question("Q");
  ignored.model = "";
  server.enqueue(ScriptedReply::json(200, R"({"content":[{"type":"text","text":"claude"}]})"));
  EXPECT_EQ(ask(ignored), AgentAskResult::reply("claude")) << "an empty model keeps the configured provider";
}

// A completion has only text to return, so a tool call that would be a valid answer to a question
// is an error here.
TEST_F(AgentClientTest, CompletionIsTextAndRefusesToolCalls) {
  useProvider("claude");
  const struct {
    const char* name;
    ScriptedReply reply;
    Result<QString> expected;
  } cases[] = {
      {"text", {200, R"({"content":[{"type":"text","text":"# Flow"}]})"}, QString("# Flow")},
      {"tool call",
       {200, R"({"content":[{"type":"tool_use","name":"find_pages","input":{}}]})"},
       fail("The model returned an unexpected tool call.")},
      {"http error", {500, ""}, fail("Claude HTTP error: 500")},
  };
  for (const auto& c : cases) {
    server.enqueue(c.reply);
    // Results are compared whole, so for the failing cases the error has to match as well.
    EXPECT_EQ(QCoro::waitFor(client.complete("Make a flow", "Page text")), c.expected) << c.name;
    // The request is inspected after failures too, since its form must not depend on how the
    // answer turns out. The only message is the instruction; the page text does not appear among
    // the messages.
    const QJsonObject body = lastBody();
    EXPECT_FALSE(body.contains("tools")) << c.name;
    EXPECT_FALSE(body.contains("tool_choice")) << c.name;
    EXPECT_JSON_EQ(body["messages"], R"([{"role":"user","content":"Make a flow"}])");
  }
}

// The fenced block of an on-device answer as JSON; fails the test when it is not one.
QJsonObject fencedBlock(const QString& text) {
  // The line breaks belong to the marks, so what lies between them is bare JSON. The marks are 21
  // and 4 characters long, and a text of 40 leaves 15 to parse.
  const QString open = "```tarnwick_response\n";
  const QString close = "\n```";
  // ASSERT macros work only in functions returning void, so this one uses EXPECT and carries on. A
  // text that does not parse yields an empty object, and the caller's comparisons then fail too.
  EXPECT_TRUE(text.startsWith(open) && text.endsWith(close)) << text.toStdString();
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(text.mid(open.size(), text.size() - open.size() - close.size()).toUtf8(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

TEST_F(AgentClientTest, LocalProviderAnswersWithTheOnDeviceBlock) {
  useProvider("local");
  // A server address off this computer is refused before anything is sent.
  LocalServerModel elsewhere;
  // The address belongs to a range reserved for documentation, so the test does not depend on a
  // real machine.
  elsewhere.configure("http://192.0.2.10:11434", "");
  // This second client has a local model of its own, which keeps the refused question out of the
  // prompts counted at the end.
  AgentClient refusing{http, elsewhere};
  const Result<AgentAskResult> unavailable = QCoro::waitFor(refusing.ask(question("Why?")));
  // The refusal is a successful result in the usual fenced form, with the reason in both fields,
  // and not an error.
  ASSERT_TRUE(unavailable);
  EXPECT_FALSE(unavailable->isToolCall);
  const QJsonObject block = fencedBlock(unavailable->text);
  EXPECT_EQ(block["callout"].toString(),
            "The on-device model only talks to a server on this computer (127.0.0.1, ::1 or localhost), not to "
            "192.0.2.10");
  EXPECT_EQ(block["answer"].toString(), block["callout"].toString());

  // The question has outer blanks, and the history and the tools are set to show that neither
  // reaches the prompt.
  AgentQuestion q = question("  Why?  ", {{"assistant", "ignored"}});
  q.documentContext = "Photosynthesis turns sunlight into chemical energy inside the cells of green plants.";
  q.includeTools = true;
  const Result<AgentAskResult> answered = ask(q);
  ASSERT_TRUE(answered);
  EXPECT_EQ(fencedBlock(answered->text)["callout"].toString(),
            "Photosynthesis turns sunlight into chemical energy in plant cells.");
  // Only the second question counts here; the refused one went to the other model.
  ASSERT_EQ(localModel.prompts.size(), 1);
  // The prompt is compared in full: the document text and the trimmed question, nothing else.
  EXPECT_EQ(localModel.prompts[0], "Document text:\n" + q.documentContext + "\n\nUser question: Why?");
  EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace

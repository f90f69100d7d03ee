/*
 * Compares the tool declarations sent to the two model services with their full expected wording,
 * so a change to a name, description, parameter or required list shows up as a failure.
 * SHARED_TOOLS supplies the expected text of six tools to both list tests, and each test adds its
 * own wording for the two quiz tools. The declarations are turned into JSON by the record types
 * before they are compared. The final-answer tool is checked apart, together with the tool choice
 * that forces it.
 */
#include "ai/AssistantTools.h"
#include "ai/JsonTestSupport.h"

#include <QJsonArray>

namespace {

// The six tools whose texts both forms share, as JSON members (input_schema / parameters aside).
#define SHARED_TOOLS(SCHEMA) \
  R"({"name":"find_pages","description":"Search the document for a query and return relevant page excerpts.",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{)" \
  R"("query":{"type":"string","description":"Search phrase or technical term to locate in the document."},)" \
  R"("max_pages":{"type":"integer","description":"Maximum number of pages to return."}},"required":["query"]}},)" \
  R"({"name":"search_global","description":"Search for a keyword or phrase across the document and return relevant page excerpts.",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{)" \
  R"("query":{"type":"string","description":"Phrase or term to search globally."}},"required":["query"]}},)" \
  R"({"name":"find_in_page","description":"Search the current page in the background and return match excerpts without changing the user's visible viewport.",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{)" \
  R"("query":{"type":"string","description":"Text to search for on the current page."}},"required":["query"]}},)" \
  R"({"name":"extract_pages","description":"Read text from specific pages or ranges, e.g. \"1,3-5\".",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{)" \
  R"("pages":{"type":"string","description":"Page selection like \"1,3-5\"."}},"required":["pages"]}},)" \
  R"({"name":"get_reading_progress","description":"Get the user's current document reading progress, including current page, recent pages, pages visited, revisit counts, and session reading time.",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{},"required":[]}},)" \
  R"({"name":"get_pages_since_last_agent_call","description":"Get pages visited or read since the previous agent call. Use this when the user asks what they have read since the last agent interaction.",)" \
  R"(")" SCHEMA R"(":{"type":"object","properties":{},"required":[]}},)"

// The macro argument must be a string literal, because the compiler joins it with its neighbours:
// "input_schema" lands between a quote and a quote plus colon to form the key. SHARED_TOOLS ends
// in a comma, so at least one more tool has to follow it. Editing a shared text affects the Gemini
// test as well.
TEST(AssistantToolsTest, AnthropicDocumentToolsWordForWord) {
  QJsonArray tools;
  for (const AgentTool& tool : AssistantTools::anthropicDocumentTools()) tools.append(tool.toJson());
  // Inside the raw strings, \" reaches the JSON parser as an escape, so the tool text itself holds
  // a plain quote. The dash in 1–12 is not ASCII and the parser expects UTF-8, so the encoding of
  // this file matters, and a hyphen in its place would not match.
  EXPECT_JSON_EQ(tools, "[" SHARED_TOOLS("input_schema") R"(
    {"name":"create_quiz","description":"Start an AI-powered quiz for explicit pages or a named/numbered outline section. Prefer section for requests like 'quiz me on section 27.4'.",
     "input_schema":{"type":"object","properties":{
       "range":{"type":"string","description":"Page range like \"2-5\"."},
       "section":{"type":"string","description":"Outline section number or title, such as \"27.4\" or \"Backpropagation\". Used when range is omitted."},
       "type":{"type":"string","description":"Question style: mixed, cloze, definition, fact, or supported."},
       "count":{"type":"string","description":"Number of questions, 1–12."}},"required":[]}},
    {"name":"create_fast_quiz","description":"Start a fast local cloze quiz generated on-device.",
     "input_schema":{"type":"object","properties":{
       "range":{"type":"string","description":"Page range like \"2-5\"."},
       "count":{"type":"string","description":"Number of questions, 1–12."}},"required":[]}}])");
  // The JSON comparison already covers order, as arrays compare element by element; a list of bare
  // names makes a missing or moved tool far easier to spot in the failure output.
  QStringList names;
  for (const AgentTool& tool : AssistantTools::anthropicDocumentTools()) names.append(tool.name);
  EXPECT_EQ(names, (QStringList{"find_pages", "search_global", "find_in_page", "extract_pages", "get_reading_progress",
                                "get_pages_since_last_agent_call", "create_quiz", "create_fast_quiz"}));
  // The final-answer tool comes from anthropicFinalTool() and has to stay out of the document
  // tools.
  EXPECT_FALSE(names.contains("tarnwick_response"));
}

TEST(AssistantToolsTest, GeminiDeclarationsWordForWord) {
  // The spec is placed in a request because the record writes the surrounding "tools" array; only
  // that member is compared, so the empty contents play no part.
  GeminiRequest request;
  request.tools = QList<GeminiRequest::ToolSpec>{AssistantTools::geminiToolSpec()};
  // All eight tools sit in one function_declarations list inside a single entry, with the schema
  // under "parameters" instead of "input_schema". The quiz texts differ from the Anthropic ones:
  // they state defaults, 6 questions for create_quiz and 4 for create_fast_quiz, and say that an
  // omitted range falls back to recent reading history.
  EXPECT_JSON_EQ(request.toJson().value("tools"), R"([{"function_declarations":[)" SHARED_TOOLS("parameters") R"(
    {"name":"create_quiz","description":"Start an AI-powered quiz for explicit pages or a named/numbered document section. Prefer section for requests like 'quiz me on section 27.4'; Tarnwick resolves its page range from the document outline. Use find_pages only for topics that are not document sections.",
     "parameters":{"type":"object","properties":{
       "range":{"type":"string","description":"Page range like \"2-5\" or \"p\". Omit to use recent reading history."},
       "section":{"type":"string","description":"Outline section number or title, such as \"27.4\" or \"Backpropagation\". Used when range is omitted."},
       "type":{"type":"string","description":"Question style: mixed, cloze, definition, fact, or supported. Default: mixed."},
       "count":{"type":"string","description":"Number of questions, 1–12. Default: 6."}},"required":[]}},
    {"name":"create_fast_quiz","description":"Start a fast local quiz generated on-device with local language analysis — no API required. Always cloze (fill-in-the-blank) style. Use when the user wants a quick quiz or when asking for a cloze-only quiz.",
     "parameters":{"type":"object","properties":{
       "range":{"type":"string","description":"Page range like \"2-5\" or \"p\". Omit to use recent reading history."},
       "count":{"type":"string","description":"Number of questions, 1–12. Default: 4."}},"required":[]}}]}])");
}

TEST(AssistantToolsTest, ForcedFinalReply) {
  AgentRequest request;
  request.tools = QList<AgentTool>{AssistantTools::anthropicFinalTool()};
  // The choice refers to the tool by name, so the name here and the one in tools must stay the
  // same; renaming the tool means changing both.
  request.tool_choice = AssistantTools::finalToolChoice();
  const QJsonObject body = request.toJson();
  EXPECT_JSON_EQ(body.value("tool_choice"), R"({"type":"tool","name":"tarnwick_response"})");
  // Each of the five properties is declared as a string, even steps and highlights, whose
  // descriptions ask for a JSON array. Their content thus arrives as text that needs a second
  // parse, and jump_to_page is likewise a number in string form. Only callout and answer are
  // required, so a reply may lack the other three.
  EXPECT_JSON_EQ(body.value("tools"), R"([{"name":"tarnwick_response",
    "description":"Output the final structured response. Always call this tool as your last action.",
    "input_schema":{"type":"object","properties":{
      "callout":{"type":"string","description":"Required. Exactly one sentence — the direct answer in plain terms. No preamble."},
      "answer":{"type":"string","description":"Full markdown answer for the sidebar. Start with the substance, no preamble."},
      "steps":{"type":"string","description":"JSON array of {title, say, page, quote} objects. 2–5 steps guiding through the answer."},
      "highlights":{"type":"string","description":"JSON array of 0–3 verbatim phrases from the document to highlight."},
      "jump_to_page":{"type":"string","description":"Page number to navigate to, or null."}},
      "required":["callout","answer"]}}])");
}

}  // namespace

/*
 * Builds the tool descriptions offered to the model, once in the Anthropic record type and once in
 * the Gemini one. Both start from the six definitions of `sharedHead`, add their own wording of
 * the two quiz tools, and are then copied into the provider's records by the public functions. The
 * final reply tool stands apart from these lists; it and the choice that forces it take their name
 * from the same constant, so they cannot drift apart. Every call builds its result afresh and no
 * state is kept.
 */
#include "ai/AssistantTools.h"

#include <initializer_list>

namespace AssistantTools {

namespace {

// One row of a property table. Plain character pointers let the tables below be written as nested
// braces; `schema` copies the texts into strings, so the pointers are not needed after it returns.
struct PropertyText {
  const char* name;
  const char* type;
  const char* description;
};

// Turns a property table into a `ToolSchema`. Leaving out `required` makes every property
// optional, and `schema({})` describes a tool without arguments. Names in `required` must be
// spelled exactly as in the table, since nothing here compares the two.
ToolSchema schema(std::initializer_list<PropertyText> properties, QStringList required = {}) {
  ToolSchema result;
  for (const PropertyText& property : properties) {
    // The texts are decoded as UTF-8 because some hold characters outside ASCII, such as the dash
    // in "1–12".
    result.properties.insert(QString::fromUtf8(property.name),
                             {QString::fromUtf8(property.type), QString::fromUtf8(property.description), {}});
  }
  result.required = std::move(required);
  return result;
}

// The provider-neutral form of a tool, held until one of the public functions copies it into a
// provider's record.
struct Definition {
  QString name;
  QString description;
  ToolSchema schema;
};

// The six tools whose texts are the same in both forms; `create_quiz` and `create_fast_quiz`
// differ and are made per form.
QList<Definition> sharedHead() {
  // The quiz tools are appended after this list, so a tool added here appears before them in both
  // forms and also changes the count of eight given in the header. In `find_pages` only "query" is
  // required, so a call may arrive without "max_pages".
  return {
      {QStringLiteral("find_pages"),
       QStringLiteral("Search the document for a query and return relevant page excerpts."),
       schema({{"query", "string", "Search phrase or technical term to locate in the document."},
               {"max_pages", "integer", "Maximum number of pages to return."}},
              {QStringLiteral("query")})},
      {QStringLiteral("search_global"),
       QStringLiteral("Search for a keyword or phrase across the document and return relevant page excerpts."),
       schema({{"query", "string", "Phrase or term to search globally."}}, {QStringLiteral("query")})},
      {QStringLiteral("find_in_page"),
       QStringLiteral("Search the current page in the background and return match excerpts without changing the "
                      "user's visible viewport."),
       schema({{"query", "string", "Text to search for on the current page."}}, {QStringLiteral("query")})},
      {QStringLiteral("extract_pages"), QStringLiteral("Read text from specific pages or ranges, e.g. \"1,3-5\"."),
       schema({{"pages", "string", "Page selection like \"1,3-5\"."}}, {QStringLiteral("pages")})},
      {QStringLiteral("get_reading_progress"),
       QStringLiteral("Get the user's current document reading progress, including current page, recent pages, pages "
                      "visited, revisit counts, and session reading time."),
       schema({})},
      {QStringLiteral("get_pages_since_last_agent_call"),
       QStringLiteral("Get pages visited or read since the previous agent call. Use this when the user asks what they "
                      "have read since the last agent interaction."),
       schema({})},
  };
}

// Shared by both forms of `create_quiz`, so an edit here changes what both providers are told. It
// is a character pointer to fit `PropertyText`.
const char* const sectionText =
    "Outline section number or title, such as \"27.4\" or \"Backpropagation\". Used when range is omitted.";

QList<Definition> anthropicDefinitions() {
  QList<Definition> definitions = sharedHead();
  // No property is required, so the model may send a range, a section, both or neither. "count" is
  // declared as a string, unlike the integer "max_pages"; `stringArguments` reduces either to
  // text, for example 6 and "6" both to "6".
  definitions.append(
      {QStringLiteral("create_quiz"),
       QStringLiteral("Start an AI-powered quiz for explicit pages or a named/numbered outline section. Prefer section "
                      "for requests like 'quiz me on section 27.4'."),
       schema({{"range", "string", "Page range like \"2-5\"."},
               {"section", "string", sectionText},
               {"type", "string", "Question style: mixed, cloze, definition, fact, or supported."},
               {"count", "string", "Number of questions, 1\u201312."}})});
  // Takes neither "section" nor "type", unlike `create_quiz`: the pages can be given only as a
  // range.
  definitions.append({QStringLiteral("create_fast_quiz"),
                      QStringLiteral("Start a fast local cloze quiz generated on-device."),
                      schema({{"range", "string", "Page range like \"2-5\"."},
                              {"count", "string", "Number of questions, 1\u201312."}})});
  return definitions;
}

QList<Definition> geminiDefinitions() {
  QList<Definition> definitions = sharedHead();
  // This wording also tells the model what happens when an argument is left out: recent reading
  // history, mixed style, 6 questions, or 4 for the fast quiz below. These are only words in a
  // description and nothing here applies them, so a change to the real defaults must be repeated
  // in these texts.
  definitions.append(
      {QStringLiteral("create_quiz"),
       QStringLiteral(
           "Start an AI-powered quiz for explicit pages or a named/numbered document section. Prefer section "
           "for requests like 'quiz me on section 27.4'; Tarnwick resolves its page range from the document "
           "outline. Use find_pages only for topics that are not document sections."),
       schema({{"range", "string", "Page range like \"2-5\" or \"p\". Omit to use recent reading history."},
               {"section", "string", sectionText},
               {"type", "string", "Question style: mixed, cloze, definition, fact, or supported. Default: mixed."},
               {"count", "string", "Number of questions, 1\u201312. Default: 6."}})});
  // The on-device quiz runs on this system's own language analysis, so the description names that.
  definitions.append(
      {QStringLiteral("create_fast_quiz"),
       QStringLiteral("Start a fast local quiz generated on-device with local language analysis \u2014 no API "
                      "required. Always cloze (fill-in-the-blank) style. Use when the user wants a quick quiz or when "
                      "asking for a cloze-only quiz."),
       schema({{"range", "string", "Page range like \"2-5\" or \"p\". Omit to use recent reading history."},
               {"count", "string", "Number of questions, 1\u201312. Default: 4."}})});
  return definitions;
}

}  // namespace

QList<AgentTool> anthropicDocumentTools() {
  QList<AgentTool> tools;
  for (const Definition& definition : anthropicDefinitions()) {
    // The braces fill `AgentTool` by position, so its members must stay in the order name,
    // description, schema.
    tools.append({definition.name, definition.description, definition.schema});
  }
  return tools;
}

AgentTool anthropicFinalTool() {
  // Only "callout" and "answer" are required, so a reader must cope with the other three being
  // absent. "steps" and "highlights" are declared as strings that contain JSON, which means their
  // text has to be parsed a second time after the reply itself has been decoded.
  return {finalToolName,
          QStringLiteral("Output the final structured response. Always call this tool as your last action."),
          schema({{"callout", "string",
                   "Required. Exactly one sentence \u2014 the direct answer in plain terms. No preamble."},
                  {"answer", "string", "Full markdown answer for the sidebar. Start with the substance, no preamble."},
                  {"steps", "string",
                   "JSON array of {title, say, page, quote} objects. 2\u20135 steps guiding through the answer."},
                  {"highlights", "string", "JSON array of 0\u20133 verbatim phrases from the document to highlight."},
                  {"jump_to_page", "string", "Page number to navigate to, or null."}},
                 {QStringLiteral("callout"), QStringLiteral("answer")})};
}

// Encodes to an object whose "type" is "tool" and whose "name" is the final tool's. The endpoint
// expects a forced tool to be among the request's tools, so send this together with
// `anthropicFinalTool`.
ToolChoice finalToolChoice() { return {QStringLiteral("tool"), finalToolName}; }

// All declarations go into a single `ToolSpec`, so the request's "tools" array gets one entry
// whose "function_declarations" holds eight objects, rather than eight entries.
GeminiRequest::ToolSpec geminiToolSpec() {
  GeminiRequest::ToolSpec tools;
  for (const Definition& definition : geminiDefinitions()) {
    tools.functionDeclarations.append({definition.name, definition.description, definition.schema});
  }
  return tools;
}

}  // namespace AssistantTools

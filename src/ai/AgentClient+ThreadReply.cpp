/*
 * Answers a question in a reader's thread as a JSON array of steps, returned with the text any
 * document tools fetched on the way. threadReply sends the question to one provider. The local,
 * OpenAI and Gemini paths make one call and leave the fetched text empty. The Claude path loops:
 * it runs document tools through the executor, feeds their results back, and stops once the reply
 * tool delivers readable steps. That loop rests on one growing message list in which each tool
 * call is followed by its result.
 */
#include "ai/AgentClient.h"
#include "ai/AgentReplyDecoding.h"
#include "ai/LocalAgentClient.h"
#include "ai/PromptTemplates.h"
#include "ai/ProviderRequests.h"
#include "base/JsonFields.h"

#include <QJsonDocument>

namespace {

// Applies to each Claude response in the loop, not to the reply as a whole.
constexpr qint64 threadMaxTokens = 2048;
// Upper bound on Claude requests for one reply. The last of them forces the reply tool, so at most
// three are free to search.
constexpr int maxExchanges = 4;

// The tool's name is spelled out here and in unansweredResult, while the requests take it from
// threadReplyToolName, so renaming the tool means changing all of them.
const QString nudgeText = QStringLiteral(
    "Now return your answer by calling the tarnwick_thread_reply tool, as instructed. Do not answer in plain text.");

// Written to sit between two texts: the leading blank line separates it from the system prompt,
// and the question is appended straight after the final label.
const QString openAIStepsInstruction = QStringLiteral(
    "\n\nReturn ONLY a JSON array of 1-4 objects shaped as:\n"
    "[{\"text\":\"...\",\"relevance\":\"...\",\"citation\":{\"quote\":\"verbatim source quote\",\"page\":1}}]\n"
    "Cite only supplied document context. User question: ");
const QString geminiStepsInstruction = QStringLiteral(
    "Respond with ONLY a JSON array like [{\"text\": \"...\", \"citation\": {\"quote\": \"...\", \"page\": 1}}] "
    "\u2014 nothing else.");

// Describes a tool that takes exactly one required string. For search_document the schema's
// properties hold just "query", and its required list is ["query"].
QJsonObject tool(const QString& name, const QString& description, const QString& property,
                 const QString& propertyDescription) {
  const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                           {QStringLiteral("properties"),
                            QJsonObject{{property, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                               {QStringLiteral("description"), propertyDescription}}}}},
                           {QStringLiteral("required"), QJsonArray{property}}};
  return {{QStringLiteral("name"), name},
          {QStringLiteral("description"), description},
          {QStringLiteral("input_schema"), schema}};
}

// Offered only when an executor is set. The model's calls reach that executor under these names,
// so it has to recognise both.
QJsonArray documentTools() {
  return {tool(QStringLiteral("search_document"),
               QStringLiteral("Search the whole document for a keyword or phrase and return matching page excerpts "
                              "with page numbers. Use this when the reader's question isn't answered by the "
                              "highlighted passage or the provided context."),
               QStringLiteral("query"), QStringLiteral("Keyword or phrase to search for.")),
          tool(QStringLiteral("extract_pages"),
               QStringLiteral("Read the text of specific pages or ranges, e.g. \"7\" or \"3-5\". Use after "
                              "search_document to read more around a match."),
               QStringLiteral("pages"), QStringLiteral("Pages spec like '3' or '1,3-5'."))};
}

// The steps argument is declared as a string that holds a JSON array, because tool() can describe
// only string properties.
QJsonObject replyTool() {
  return tool(AgentReplyDecoding::threadReplyToolName,
              QStringLiteral("Output the reply as short, grounded walkthrough-style steps. Always call this as your "
                             "last action."),
              QStringLiteral("steps"),
              QStringLiteral("JSON array of {text, relevance, citation, annotations} objects. 1-4 ordered "
                             "source-tour steps. text is 1-2 sentences; relevance briefly explains why this source "
                             "advances the answer; citation is {quote, page}; annotations is up to 3 short "
                             "verbatim-ish quotes on that same source page worth highlighting. Quotes are grounded "
                             "against the document and omitted if unresolved."));
}

// Content may be a plain string or an array of blocks; the loop in claudeThreadReply uses both.
QJsonObject message(const QString& role, const QJsonValue& content) {
  return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonObject textBlock(const QString& text) {
  return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

// Adds the text to the last message, which is the user's.
void joinLastUserMessage(QJsonArray& messages, const QString& text) {
  // Works on a copy, as QJsonArray hands out values, so the changed message has to be written back
  // at the end. The list must not be empty.
  QJsonObject last = messages.last().toObject();
  const QJsonValue earlier = last.value(QStringLiteral("content"));
  // The last message is a string when it is the reader's question and an array when it carries
  // tool results. "Why?" becomes "Why?", a blank line and the text; an array gains a text block at
  // its end.
  if (earlier.isString()) {
    last.insert(QStringLiteral("content"), earlier.toString() + QStringLiteral("\n\n") + text);
  } else {
    QJsonArray blocks = earlier.toArray();
    blocks.append(textBlock(text));
    last.insert(QStringLiteral("content"), blocks);
  }
  messages.replace(messages.size() - 1, last);
}

// The endpoint refuses a conversation in which a tool call goes unanswered, so a call the loop
// does not run (a reply-tool call it could not read) is answered with an error result.
QJsonObject unansweredResult(const QJsonObject& block) {
  // The id ties this result to its call; the endpoint matches results to calls by it.
  return {{QStringLiteral("type"), QStringLiteral("tool_result")},
          {QStringLiteral("tool_use_id"), block.value(QStringLiteral("id")).toString()},
          {QStringLiteral("content"),
           QStringLiteral("The steps argument was missing or not a JSON array. Call tarnwick_thread_reply again with "
                          "steps as a JSON array.")},
          {QStringLiteral("is_error"), true}};
}

}  // namespace

// Passes no figures, so each message keeps plain string content, and the roles alternate as
// anthropicMessages arranges them.
QJsonArray AgentClient::claudeThreadMessages(const QList<AgentTurn>& history, const QString& question) {
  QJsonArray messages;
  for (const AgentFlexMessage& message : anthropicMessages(history, question, {})) messages.append(message.toJson());
  return messages;
}

// A blank question succeeds with the empty array "[]" and sends nothing. Trimming comes first
// because geminiThreadReply compares the question with the trimmed last turn.
QCoro::Task<Result<AgentThreadReply>> AgentClient::threadReply(QString question, QString documentContext,
                                                               QList<AgentTurn> history) {
  question = question.trimmed();
  if (question.isEmpty()) co_return AgentThreadReply{QStringLiteral("[]"), QString()};
  const AgentProviderConfig config = providerConfig();
  if (config.provider == QLatin1String("local")) {
    // The thread shows why nothing came (no server, no model) rather than an empty reply.
    auto replying = LocalAgentClient::threadReplySteps(localModel_, question, documentContext);
    const Result<QString> steps = co_await replying;
    if (!steps) co_return std::unexpected(steps.error());
    co_return AgentThreadReply{*steps, QString()};
  }
  const QString system = loadPromptTemplate(
      QStringLiteral("agent_system_thread_reply"),
      {{QStringLiteral("DOCUMENT_CONTEXT"), prefixOfCharacters(documentContext, systemPromptContextCharacters)}});

  if (config.provider == QLatin1String("claude")) {
    auto replying = claudeThreadReply(question, system, history, config.apiKey, config.model);
    Result<AgentThreadReply> reply = co_await replying;
    co_return reply;
  }
  if (config.provider == QLatin1String("openai")) {
    // The question is part of the system text as well, next to the required format. openAIChat
    // sends it as a user message only when there is no history.
    auto chatting =
        openAIChat(system + openAIStepsInstruction + question, history, question, config.apiKey, config.model);
    const Result<QString> text = co_await chatting;
    if (!text) co_return std::unexpected(text.error());
    // Text without a readable array is an error here; there is no plain-text fallback as on the
    // Claude path.
    const std::optional<QString> steps = AgentReplyDecoding::stepsArray(*text);
    if (!steps) co_return fail(QStringLiteral("OpenAI didn't return a JSON steps array."));
    co_return AgentThreadReply{*steps, QString()};
  }
  auto replying = geminiThreadReply(question, system, history, config.apiKey, config.model);
  const Result<QString> steps = co_await replying;
  if (!steps) co_return std::unexpected(steps.error());
  co_return AgentThreadReply{*steps, QString()};
}

// Puts the system text, the question and the format instruction into one closing user turn, then
// sends the conversation in a single request.
QCoro::Task<Result<QString>> AgentClient::geminiThreadReply(QString question, QString system, QList<AgentTurn> history,
                                                            QString apiKey, QString model) {
  if (apiKey.isEmpty()) co_return fail(QStringLiteral("Set GEMINI_API_KEY in settings to use the agent."));
  // The history normally ends with the question, which the closing prompt carries: it is sent
  // once.
  if (!history.isEmpty() && history.last().role.toLower() != QLatin1String("assistant") &&
      history.last().content.trimmed() == question) {
    // A history of "Hi", "Hello", "Why?" with the question "Why?" is cut to the first two turns,
    // and the closing prompt below asks it. A last turn with different text stays.
    history.removeLast();
  }
  // If the remaining history ends with a user turn, geminiConversation merges this one into it, so
  // two user turns never follow each other.
  history.append({QStringLiteral("user"), system + QStringLiteral("\n\nUser question: ") + question +
                                              QStringLiteral("\n\n") + geminiStepsInstruction});
  GeminiRequest body;
  body.contents = geminiConversation(history);
  const std::optional<HttpRequest> request = ProviderRequests::geminiGenerateContent(apiKey, model, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Gemini endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) co_return fail(QStringLiteral("Gemini HTTP error: %1").arg(response->status));
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QString text;
  for (const GeminiResponse::Part& part : reply->firstCandidateParts()) {
    if (part.text) text += *part.text;
  }
  const std::optional<QString> steps = AgentReplyDecoding::stepsArray(text);
  if (!steps) co_return fail(QStringLiteral("Gemini didn't return a JSON steps array."));
  co_return *steps;
}

// Each round sends the whole conversation and then does one of four things: returns the steps,
// runs document tools and goes on, nudges the model once, or leaves the loop for the plain-text
// fallback. For example, round 0 searches, round 1 answers in plain text and is nudged, and round
// 2 is forced to call the reply tool.
QCoro::Task<Result<AgentThreadReply>> AgentClient::claudeThreadReply(QString question, QString system,
                                                                     QList<AgentTurn> history, QString apiKey,
                                                                     QString model) {
  if (apiKey.isEmpty()) co_return fail(QStringLiteral("Set CLAUDE_API_KEY in settings to use Claude."));
  // The executor in effect when the reply starts serves the whole reply.
  const ThreadToolExecutor executor = threadToolExecutor_;
  QJsonArray messages = claudeThreadMessages(history, question);
  // Without an executor the reply tool is the only one on offer, and it is forced from the first
  // request.
  QJsonArray tools = executor ? documentTools() : QJsonArray();
  const bool hasDocumentTools = !tools.isEmpty();
  tools.append(replyTool());
  // A trial build with an empty body; nothing is sent. An endpoint that cannot be used ends the
  // reply before the loop starts.
  if (!ProviderRequests::anthropicMessages(apiKey, {})) co_return fail(QStringLiteral("Invalid Claude endpoint."));

  // Gathers the output of every tool run, in call order with blank lines between, and is returned
  // beside the steps.
  QString retrieved;
  bool nudged = false;
  QList<QJsonObject> blocks;  // of the latest response
  for (int exchange = 0; exchange < maxExchanges; ++exchange) {
    const bool lastExchange = exchange == maxExchanges - 1;
    // The model may choose freely only while document tools exist, no nudge has been given and
    // another exchange remains. Otherwise it has to call the reply tool.
    const QJsonObject toolChoice = lastExchange || nudged || !hasDocumentTools
                                       ? QJsonObject{{QStringLiteral("type"), QStringLiteral("tool")},
                                                     {QStringLiteral("name"), AgentReplyDecoding::threadReplyToolName}}
                                       : QJsonObject{{QStringLiteral("type"), QStringLiteral("auto")}};
    const QJsonObject body{{QStringLiteral("model"), model},   {QStringLiteral("max_tokens"), threadMaxTokens},
                           {QStringLiteral("system"), system}, {QStringLiteral("messages"), messages},
                           {QStringLiteral("tools"), tools},   {QStringLiteral("tool_choice"), toolChoice}};
    const std::optional<HttpRequest> request = ProviderRequests::anthropicMessages(apiKey, compactJson(body));
    if (!request) co_return fail(QStringLiteral("Invalid Claude endpoint."));
    auto sending = http_.send(*request);
    const Result<HttpResponse> response = co_await sending;
    if (!response) co_return std::unexpected(response.error());
    if (!response->isSuccess()) {
      const QJsonObject reply = JsonFields::object(response->body).value_or(QJsonObject());
      const QJsonValue message = reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
      if (message.isString()) co_return fail(QStringLiteral("Claude error: ") + message.toString());
      co_return fail(QStringLiteral("Claude HTTP error: %1").arg(response->status));
    }
    // The raw array is kept because it goes back unchanged as the assistant's turn; blocks is the
    // form the decoding helpers read.
    const QJsonArray content = AgentReplyDecoding::replyContent(response->body);
    blocks = AgentReplyDecoding::contentBlocks(content);

    // Readable steps end the reply at once, and document calls in the same response are then not
    // run.
    if (const std::optional<QString> steps = AgentReplyDecoding::threadReplySteps(blocks))
      co_return AgentThreadReply{*steps, retrieved};

    QList<QJsonObject> calls;
    QJsonArray unanswered;
    // Separates calls the executor can run from reply-tool calls. Any of the latter reaching this
    // point had steps that could not be read.
    for (const QJsonObject& block : blocks) {
      if (!AgentReplyDecoding::isToolUse(block)) continue;
      if (AgentReplyDecoding::isThreadReplyTool(block)) {
        unanswered.append(unansweredResult(block));
      } else {
        calls.append(block);
      }
    }
    if (!calls.isEmpty() && executor) {
      // The assistant's turn has to come before its results, which the endpoint accepts only
      // directly after the calls they answer.
      messages.append(message(QStringLiteral("assistant"), content));
      // Starting from the error results puts the answers to all calls of this response into one
      // user message.
      QJsonArray results = unanswered;
      for (const QJsonObject& call : calls) {
        const QString name = call.value(QStringLiteral("name")).toString();
        auto executing = executor(name, AgentReplyDecoding::toolCallArguments(call));
        // Calls run one after another, which keeps the results and the retrieved text in the
        // model's order.
        const QString result = co_await executing;
        if (!retrieved.isEmpty()) retrieved += QStringLiteral("\n\n");
        retrieved += result;
        results.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                                   {QStringLiteral("tool_use_id"), call.value(QStringLiteral("id")).toString()},
                                   {QStringLiteral("content"), result}});
      }
      messages.append(message(QStringLiteral("user"), results));
      // No request remains that could carry these results back to the model, so the reply ends as
      // an error.
      if (lastExchange) co_return fail(QStringLiteral("Claude didn't produce a reply within the tool-call limit."));
      continue;
    }

    // The reply tool was already forced in these cases, so a nudge could add nothing; the text
    // received is used below.
    if (lastExchange || nudged || !hasDocumentTools) break;
    // One nudge towards the reply tool. An empty reply cannot stand as an assistant turn, so the
    // nudge then joins the last user message.
    if (!content.isEmpty()) messages.append(message(QStringLiteral("assistant"), content));
    // True here only when the reply was empty and nothing was appended after the user's turn; a
    // second user message would then break the alternation.
    const bool lastIsUser =
        messages.last().toObject().value(QStringLiteral("role")).toString() == QLatin1String("user");
    // Error results come first and the nudge follows in the same user message, since the endpoint
    // wants tool results ahead of any text.
    if (!unanswered.isEmpty()) {
      unanswered.append(textBlock(nudgeText));
      messages.append(message(QStringLiteral("user"), unanswered));
    } else if (lastIsUser) {
      joinLastUserMessage(messages, nudgeText);
    } else {
      messages.append(message(QStringLiteral("user"), nudgeText));
    }
    // Forces the reply tool from the next request on and rules out a second nudge.
    nudged = true;
  }

  // No reply tool after all: a plain answer becomes a single step without citation.
  const QString text = AgentReplyDecoding::plainText(blocks);
  // blocks still holds the last response received, so earlier plain text is not considered. A
  // response with neither steps nor text is an error.
  if (text.isEmpty()) co_return fail(QStringLiteral("Claude didn't return a tarnwick_thread_reply tool call."));
  co_return AgentThreadReply{AgentReplyDecoding::singleStep(text), retrieved};
}

/*
 * Answers one question about a document by turning it into a request for the configured provider,
 * and the provider's reply into an AgentAskResult or an error. ask() runs the shared checks, picks
 * the provider and builds the system prompt. askAnthropic, askGemini and openAIChat then check the
 * key, build the request, send it through http_ and decode the body. Only the Claude and Gemini
 * paths can yield a tool call; the OpenAI and local paths yield text. complete() wraps ask() for
 * callers that want plain text.
 */
#include "ai/AgentClient.h"
#include "ai/AssistantTools.h"
#include "ai/LocalAgentClient.h"
#include "ai/PromptTemplates.h"
#include "ai/ProviderRequests.h"
#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Besides askAnthropic, openAIChat uses this cap for everything it sends, and it also serves
// quizzes, reading questions and thread replies, so a change here reaches those as well.
constexpr qint64 maxTokens = 4096;

// "<Provider> error: <message>" from an error body {"error": {"message": ...}}, else
// "<Provider> HTTP error: <status>".
Error httpError(const QString& provider, const HttpResponse& response) {
  // A body that does not decode, or that lacks the error or its message, falls through to the
  // status: provider "Claude" with status 502 and an HTML body gives "Claude HTTP error: 502".
  const Result<ProviderErrorPayload> payload = ProviderErrorPayload::decode(response.body);
  if (payload && payload->error && payload->error->message) {
    return Error{provider + QStringLiteral(" error: ") + *payload->error->message};
  }
  return Error{provider + QStringLiteral(" HTTP error: %1").arg(response.status)};
}

}  // namespace

AgentClient::AgentClient(HttpClient& http, LocalModel& localModel) : http_(http), localModel_(localModel) {}

// A blank question or context ends here with an ordinary reply, not an error, and no request is
// sent. Provider names are compared exactly, and whatever is not "claude", "openai" or "local"
// goes to Gemini. A missing API key is reported by the chosen provider's method, after these
// checks.
QCoro::Task<Result<AgentAskResult>> AgentClient::ask(AgentQuestion question) {
  question.question = question.question.trimmed();
  if (question.question.isEmpty()) co_return AgentAskResult::reply(QStringLiteral("No question provided."));
  const QString context = question.documentContext.trimmed();
  if (context.isEmpty()) {
    co_return AgentAskResult::reply(
        QStringLiteral("I can answer this better after a document is open. Try :open <path|url> first."));
  }
  const AgentProviderConfig config = question.model.isEmpty() ? providerConfig() : providerConfig(question.model);
  // Bounds only the text placed in the system prompt; the local branch below is given the whole
  // trimmed context.
  const QString cutContext = prefixOfCharacters(context, systemPromptContextCharacters);
  const QString systemPrompt =
      loadPromptTemplate(QStringLiteral("agent_system"), {{QStringLiteral("DOCUMENT_CONTEXT"), cutContext}});

  if (config.provider == QLatin1String("claude")) {
    auto asking = askAnthropic(question, systemPrompt, config);
    Result<AgentAskResult> result = co_await asking;
    co_return result;
  }
  if (config.provider == QLatin1String("openai")) {
    auto chatting = openAIChat(systemPrompt, question.history, question.question, config.apiKey, config.model);
    const Result<QString> text = co_await chatting;
    if (!text) co_return std::unexpected(text.error());
    // openAIChat reports a reply without content as an empty string, so the visible wording for
    // that case is chosen here.
    co_return AgentAskResult::reply(text->isEmpty() ? QStringLiteral("No response from OpenAI.") : *text);
  }
  if (config.provider == QLatin1String("local")) {
    // The local model gets neither the system prompt nor the history, figures and tool settings of
    // the question.
    auto answering = LocalAgentClient::answer(localModel_, question.question, context);
    QString block = co_await answering;
    co_return AgentAskResult::reply(block);
  }
  auto asking = askGemini(question, systemPrompt, config);
  Result<AgentAskResult> result = co_await asking;
  co_return result;
}

// Sends no history, so the question itself becomes the user message. The fixed texts ask() gives
// for a blank question or context come back as successful text, which callers cannot tell from a
// model's answer. A tool call has no text form here and becomes an error.
QCoro::Task<Result<QString>> AgentClient::complete(QString question, QString documentContext) {
  AgentQuestion request;
  request.question = question;
  request.documentContext = documentContext;
  auto asking = ask(request);
  const Result<AgentAskResult> result = co_await asking;
  if (!result) co_return std::unexpected(result.error());
  if (result->isToolCall) co_return fail(QStringLiteral("The model returned an unexpected tool call."));
  co_return result->text;
}

QCoro::Task<Result<AgentAskResult>> AgentClient::askAnthropic(AgentQuestion question, QString systemPrompt,
                                                              AgentProviderConfig config) {
  if (config.apiKey.isEmpty()) co_return fail(QStringLiteral("Set CLAUDE_API_KEY in settings to use Claude."));
  AgentRequest body;
  body.model = config.model;
  body.max_tokens = maxTokens;
  body.system = systemPrompt;
  body.messages = anthropicMessages(question.history, question.question, question.figures);
  // includeTools wins when both flags are set: the model may then choose among the document tools.
  // Forcing the final response offers one tool and a choice naming it, and the two belong
  // together, since the endpoint rejects a forced tool that is not in the list. With neither flag
  // the request sets no tools.
  if (question.includeTools) {
    body.tools = AssistantTools::anthropicDocumentTools();
  } else if (question.forceFinalResponse) {
    body.tools = QList<AgentTool>{AssistantTools::anthropicFinalTool()};
    body.tool_choice = AssistantTools::finalToolChoice();
  }
  const std::optional<HttpRequest> request = ProviderRequests::anthropicMessages(config.apiKey, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Claude endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  // The status is checked before decoding, so an error body is never mistaken for a reply without
  // content.
  if (!response->isSuccess()) co_return std::unexpected(httpError(QStringLiteral("Claude"), *response));
  const Result<AgentResponse> reply = AgentResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());

  const QList<AgentResponse::ContentBlock> blocks = reply->content.value_or(QList<AgentResponse::ContentBlock>());
  for (const AgentResponse::ContentBlock& block : blocks) {
    if (block.type != QLatin1String("tool_use")) continue;
    // Only the first tool use counts; without a name the reply is read as text.
    if (block.name && !block.name->isEmpty()) {
      // Text blocks beside the call are dropped, and a call without input gets an empty argument
      // map.
      co_return AgentAskResult::toolCall(*block.name, stringArguments(block.input.value_or(JSONArguments())));
    }
    break;
  }
  QStringList texts;
  for (const AgentResponse::ContentBlock& block : blocks) {
    if (block.type == QLatin1String("text") && block.text) texts.append(*block.text);
  }
  const QString text = texts.join(QLatin1Char('\n')).trimmed();
  co_return AgentAskResult::reply(text.isEmpty() ? QStringLiteral("No response from Claude.") : text);
}

// Follows the same steps as askAnthropic, but forceFinalResponse plays no part: only includeTools
// decides whether tools are offered.
QCoro::Task<Result<AgentAskResult>> AgentClient::askGemini(AgentQuestion question, QString systemPrompt,
                                                           AgentProviderConfig config) {
  if (config.apiKey.isEmpty()) co_return fail(QStringLiteral("Set GEMINI_API_KEY in settings to use the agent."));
  const GeminiRequest body =
      geminiRequest(systemPrompt, question.history, question.question, question.figures, question.includeTools);
  const std::optional<HttpRequest> request =
      ProviderRequests::geminiGenerateContent(config.apiKey, config.model, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Gemini endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) co_return std::unexpected(httpError(QStringLiteral("Gemini"), *response));
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());

  const QList<GeminiResponse::Part> parts = reply->firstCandidateParts();
  for (const GeminiResponse::Part& part : parts) {
    if (!part.functionCall) continue;
    // Only the first call counts; without a name the reply is read as text.
    const std::optional<QString>& name = part.functionCall->name;
    if (name && !name->trimmed().isEmpty()) {
      co_return AgentAskResult::toolCall(*name, stringArguments(part.functionCall->args.value_or(JSONArguments())));
    }
    break;
  }
  QStringList texts;
  for (const GeminiResponse::Part& part : parts) {
    if (part.text) texts.append(*part.text);
  }
  const QString text = texts.join(QLatin1Char('\n')).trimmed();
  co_return AgentAskResult::reply(text.isEmpty() ? QStringLiteral("No response from Gemini.") : text);
}

// Sends one chat request and returns the trimmed answer. Success with an empty string means the
// reply held no text content, so each caller decides what that amounts to.
QCoro::Task<Result<QString>> AgentClient::openAIChat(QString system, QList<AgentTurn> history, QString question,
                                                     QString apiKey, QString model) {
  if (apiKey.isEmpty()) co_return fail(QStringLiteral("Set OPENAI_API_KEY in settings to use OpenAI."));
  const auto message = [](const QString& role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
  };
  QJsonArray messages{message(QStringLiteral("system"), system)};
  // With a history the question parameter is not sent, so the history has to end with the question
  // already.
  if (history.isEmpty()) messages.append(message(QStringLiteral("user"), question));
  for (const AgentTurn& turn : history) {
    // Every role other than "assistant", in whatever letter case, is sent as "user". Consecutive
    // turns of one speaker stay separate messages here.
    const bool assistant = turn.role.toLower() == QLatin1String("assistant");
    messages.append(message(assistant ? QStringLiteral("assistant") : QStringLiteral("user"), turn.content));
  }
  const QJsonObject body{{QStringLiteral("model"), model},
                         {QStringLiteral("messages"), messages},
                         {QStringLiteral("max_completion_tokens"), maxTokens}};
  const std::optional<HttpRequest> request = ProviderRequests::openAIChatCompletions(apiKey, compactJson(body));
  if (!request) co_return fail(QStringLiteral("Invalid OpenAI endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  // Parsed before the status check because both outcomes need it: a failed request looks for its
  // error message, a successful one for its choices.
  const Result<QJsonObject> reply = JsonFields::object(response->body);
  if (!response->isSuccess()) {
    const QJsonValue error = reply ? reply->value(QStringLiteral("error")) : QJsonValue();
    const QJsonValue text = error.toObject().value(QStringLiteral("message"));
    if (error.isObject() && text.isString()) co_return fail(QStringLiteral("OpenAI error: ") + text.toString());
    co_return fail(QStringLiteral("OpenAI HTTP error: %1").arg(response->status));
  }
  // A successful status over a body that is not a JSON object is a broken reply, not an empty
  // answer.
  if (!reply) co_return std::unexpected(reply.error());
  // Each lookup falls back to an empty array, object or value, so {"choices":[]} passes through
  // all the steps and ends as an empty string, not an error.
  const QJsonArray choices = reply->value(QStringLiteral("choices")).toArray();
  const QJsonObject first = choices.isEmpty() ? QJsonObject() : choices.first().toObject();
  const QJsonValue content = first.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
  co_return content.isString() ? content.toString().trimmed() : QString();
}

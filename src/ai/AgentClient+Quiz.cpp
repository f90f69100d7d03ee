/*
 * Has a model write a quiz about a text and decodes the reply into a GeneratedQuiz. generateQuiz
 * fills one prompt template and hands it to the configured provider's path, and all three paths
 * end in AgentReplyDecoding::quizFromText, which receives the message to use when parsing fails.
 * Missing keys, requests that cannot be built, transport failures and HTTP error statuses return
 * earlier as errors.
 */
#include "ai/AgentClient.h"
#include "ai/AgentReplyDecoding.h"
#include "ai/PromptTemplates.h"
#include "ai/ProviderRequests.h"

namespace {

// Limit on the source text put into the prompt; whatever lies beyond it does not reach the model.
constexpr qsizetype quizContextCharacters = 22000;
constexpr qint64 quizMaxTokens = 4096;

const QString parseFailure = QStringLiteral("Could not parse quiz response");
const QString claudeParseFailure = QStringLiteral("Could not parse Claude quiz response");

}  // namespace

// A count below 1 is raised to 1, so 0 or -3 asks for one question.
QCoro::Task<Result<GeneratedQuiz>> AgentClient::generateQuiz(QString context, int count, DeepQuizQuestionMode mode) {
  const AgentProviderConfig config = providerConfig();
  const QString prompt =
      loadPromptTemplate(QStringLiteral("quiz_generation"),
                         {{QStringLiteral("MODE"), deepQuizQuestionModeRaw(mode)},
                          {QStringLiteral("COUNT"), QString::number(std::max(count, 1))},
                          {QStringLiteral("CONTEXT"), prefixOfCharacters(context, quizContextCharacters)}});
  if (config.provider == QLatin1String("claude")) {
    auto generating = generateClaudeQuiz(prompt, config);
    Result<GeneratedQuiz> quiz = co_await generating;
    co_return quiz;
  }
  if (config.provider == QLatin1String("openai")) {
    // The whole prompt travels as the system message. With no history, openAIChat sends its
    // question argument as the user message, so this fixed line supplies one.
    auto chatting = openAIChat(prompt, {}, QStringLiteral("Generate the quiz JSON now."), config.apiKey, config.model);
    const Result<QString> text = co_await chatting;
    if (!text) co_return std::unexpected(text.error());
    co_return AgentReplyDecoding::quizFromText(*text, parseFailure, false);
  }
  // Every other provider, the on-device one included, writes quizzes through Gemini.
  auto generating = generateGeminiQuiz(prompt, config);
  Result<GeneratedQuiz> quiz = co_await generating;
  co_return quiz;
}

QCoro::Task<Result<GeneratedQuiz>> AgentClient::generateGeminiQuiz(QString prompt, AgentProviderConfig config) {
  if (config.apiKey.isEmpty()) co_return fail(QStringLiteral("Set GEMINI_API_KEY to generate quizzes."));
  GeminiRequest body;
  body.contents = {GeminiRequest::textContent(prompt)};
  // Asks Gemini for a JSON reply through the request's configuration, where the Claude path asks
  // for it in the system text.
  body.generationConfig = GeminiRequest::Config{QStringLiteral("application/json")};
  const std::optional<HttpRequest> request =
      ProviderRequests::geminiGenerateContent(config.apiKey, config.model, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Gemini endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  // Reports the status alone; an error message in the body is not read.
  if (!response->isSuccess()) co_return fail(QStringLiteral("Gemini HTTP %1").arg(response->status));
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QStringList texts;
  // A reply without text parts leaves the list empty, and quizFromText then receives an empty
  // string.
  for (const GeminiResponse::Part& part : reply->firstCandidateParts()) {
    if (part.text) texts.append(*part.text);
  }
  co_return AgentReplyDecoding::quizFromText(texts.join(QLatin1Char('\n')), parseFailure, true);
}

// Mirrors generateGeminiQuiz with its own key check and failure text; the prompt is sent as the
// single user message.
QCoro::Task<Result<GeneratedQuiz>> AgentClient::generateClaudeQuiz(QString prompt, AgentProviderConfig config) {
  if (config.apiKey.isEmpty()) co_return fail(QStringLiteral("Set CLAUDE_API_KEY to generate quizzes."));
  Req body;
  body.model = config.model;
  body.max_tokens = quizMaxTokens;
  body.system = QStringLiteral("You are a quiz generator. Respond with valid JSON only, no markdown fences.");
  body.messages = {{QStringLiteral("user"), prompt}};
  const std::optional<HttpRequest> request = ProviderRequests::anthropicMessages(config.apiKey, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Claude endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) co_return fail(QStringLiteral("Claude HTTP %1").arg(response->status));
  const Result<Resp> reply = Resp::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QStringList texts;
  // Blocks of other types, or without text, are skipped. value_or makes a temporary list that the
  // range-for keeps alive for the whole loop.
  for (const Resp::Block& block : reply->content.value_or(QList<Resp::Block>())) {
    if (block.type == QLatin1String("text") && block.text) texts.append(*block.text);
  }
  co_return AgentReplyDecoding::quizFromText(texts.join(QLatin1Char('\n')), claudeParseFailure, true);
}

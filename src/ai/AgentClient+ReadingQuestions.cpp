/*
 * Asks a model for a few study questions about one page and returns them as a list.
 * readingQuestions builds the page prompt, sends it with a fixed system text through Claude,
 * OpenAI or Gemini, and has AgentReplyDecoding::readingQuestions read the reply text. Having no
 * key, or no request that can be built for Claude or Gemini, gives an empty list instead of an
 * error, while transport and decoding failures are passed on as errors.
 */
#include "ai/AgentClient.h"
#include "ai/AgentReplyDecoding.h"
#include "ai/PromptTemplates.h"
#include "ai/ProviderRequests.h"

namespace {

// Limits the page text in the prompt; the heading, key terms and figure reference are not counted
// against it.
constexpr qsizetype pageTextCharacters = 3000;
constexpr qsizetype keyTermLimit = 6;
// Applies to the Claude request only; the OpenAI path runs under openAIChat's own limit.
constexpr qint64 readingMaxTokens = 512;

}  // namespace

// Claude and OpenAI receive this as the system text, and Gemini as the opening of its one message.
// The example array shows the model the reply format, so its keys and the decoder have to change
// together.
const QString AgentClient::readingQuestionsSystem = QStringLiteral(
    "You are helping a student read a textbook. Generate exactly 5 high-value reading questions for the page "
    "below.\n"
    "Return ONLY a JSON array \u2014 no markdown fences, no preamble:\n"
    "[\n"
    "  {\"category\":\"definition\",\"question\":\"...\"},\n"
    "  {\"category\":\"mechanism\",\"question\":\"...\"},\n"
    "  {\"category\":\"figure\",\"question\":\"...\"},\n"
    "  {\"category\":\"comparison\",\"question\":\"...\"},\n"
    "  {\"category\":\"misconception\",\"question\":\"...\"}\n"
    "]\n"
    "Rules:\n"
    "- Every question must be specific and answerable from the page.\n"
    "- No generic questions like \"What is the main idea?\"\n"
    "- Misconception: what would a student likely get wrong?\n"
    "- Figure: reference the actual figure if provided.\n"
    "- Keep each question under 15 words.");

// Labels each piece on its own line and puts the page text last, after a blank line. A heading or
// figure that is absent reads "none", but one that is present and empty stays empty.
QString AgentClient::readingQuestionsPrompt(const QString& pageText, const std::optional<QString>& heading,
                                            const QStringList& keyTerms,
                                            const std::optional<QString>& figureReference) {
  const QString none = QStringLiteral("none");
  // Keeps the first six terms in the order given: a to h becomes "a, b, c, d, e, f". A shorter
  // list is used whole, since mid() stops at its end.
  const QString terms = keyTerms.isEmpty() ? none : keyTerms.mid(0, keyTermLimit).join(QStringLiteral(", "));
  return QStringLiteral("Heading: ") + heading.value_or(none) + QStringLiteral("\nKey terms: ") + terms +
         QStringLiteral("\nReferenced figure: ") + figureReference.value_or(none) + QStringLiteral("\n\nPAGE TEXT:\n") +
         prefixOfCharacters(pageText, pageTextCharacters);
}

QCoro::Task<Result<QList<AgentClient::ReadingQuestion>>> AgentClient::readingQuestions(
    QString pageText, std::optional<QString> heading, QStringList keyTerms, std::optional<QString> figureReference) {
  const AgentProviderConfig config = providerConfig();
  // Returns before any prompt is built, so a user who has set no key sees no questions and no
  // error message.
  if (config.apiKey.isEmpty()) co_return QList<ReadingQuestion>();
  const QString prompt = readingQuestionsPrompt(pageText, heading, keyTerms, figureReference);
  if (config.provider == QLatin1String("claude")) {
    auto asking = claudeReadingQuestions(readingQuestionsSystem, prompt, config.apiKey, config.model);
    Result<QList<ReadingQuestion>> questions = co_await asking;
    co_return questions;
  }
  if (config.provider == QLatin1String("openai")) {
    // OpenAI gets a chat request of its own: its key goes to no other provider.
    auto chatting = openAIChat(readingQuestionsSystem, {}, prompt, config.apiKey, config.model);
    const Result<QString> text = co_await chatting;
    if (!text) co_return std::unexpected(text.error());
    co_return AgentReplyDecoding::readingQuestions(*text);
  }
  // Every provider other than Claude and OpenAI ends up here, with the key and model of its own
  // configuration.
  auto asking = geminiReadingQuestions(readingQuestionsSystem, prompt, config.apiKey, config.model);
  Result<QList<ReadingQuestion>> questions = co_await asking;
  co_return questions;
}

// The HTTP status is not examined: an error body reads as a reply without text, so the chips
// stay without deep questions.
QCoro::Task<Result<QList<AgentClient::ReadingQuestion>>> AgentClient::claudeReadingQuestions(QString system,
                                                                                             QString prompt,
                                                                                             QString apiKey,
                                                                                             QString model) {
  Req body;
  body.model = model;
  body.max_tokens = readingMaxTokens;
  body.system = system;
  body.messages = {{QStringLiteral("user"), prompt}};
  const std::optional<HttpRequest> request = ProviderRequests::anthropicMessages(apiKey, body.encode());
  // Treated like a missing key: success with nothing in it.
  if (!request) co_return QList<ReadingQuestion>();
  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  const Result<Resp> reply = Resp::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  // Text blocks are joined without a separator, so a JSON array spread over several blocks comes
  // together exactly as it was sent.
  QString text;
  for (const Resp::Block& block : reply->content.value_or(QList<Resp::Block>())) {
    if (block.type == QLatin1String("text") && block.text) text += *block.text;
  }
  co_return AgentReplyDecoding::readingQuestions(text);
}

// As in claudeReadingQuestions, the HTTP status is not looked at and the body goes straight to
// decoding.
QCoro::Task<Result<QList<AgentClient::ReadingQuestion>>> AgentClient::geminiReadingQuestions(QString system,
                                                                                             QString prompt,
                                                                                             QString apiKey,
                                                                                             QString model) {
  GeminiRequest body;
  // The instructions and the page prompt share one content, separated by a blank line; no system
  // instruction is set on this request.
  body.contents = {GeminiRequest::textContent(system + QStringLiteral("\n\n") + prompt)};
  const std::optional<HttpRequest> request = ProviderRequests::geminiGenerateContent(apiKey, model, body.encode());
  if (!request) co_return QList<ReadingQuestion>();
  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QString text;
  for (const GeminiResponse::Part& part : reply->firstCandidateParts()) {
    if (part.text) text += *part.text;
  }
  co_return AgentReplyDecoding::readingQuestions(text);
}

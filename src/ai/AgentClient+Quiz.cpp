#include "ai/AgentClient.h"
#include "ai/PromptTemplates.h"
#include "ai/ProviderRequests.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr qsizetype quizContextCharacters = 22000;
constexpr qint64 quizMaxTokens = 4096;

const QString parseFailure = QStringLiteral("Could not parse quiz response");
const QString claudeParseFailure = QStringLiteral("Could not parse Claude quiz response");

bool parsesAsObjectOrArray(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  return error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
}

// The index of a lone answer letter ("b", "C"), or none.
std::optional<int> letterIndex(const QString& answer) {
  if (answer.size() != 1) return std::nullopt;
  const QChar letter = answer.front().toUpper();
  if (letter < QLatin1Char('A') || letter > QLatin1Char('D')) return std::nullopt;
  return letter.unicode() - 'A';
}

// Which choice an answer names: a lone letter A to D (either case), the text of a choice, or a
// letter written as a label ("C)", "b.", "D: ..."). A text that merely begins with a letter
// names nothing: grading against a guessed choice would mark right answers wrong.
std::optional<int> answerIndex(const QString& rawAnswer, const QStringList& options) {
  const QString answer = rawAnswer.trimmed();
  if (std::optional<int> index = letterIndex(answer)) return index;
  if (const qsizetype found = options.indexOf(answer); found >= 0 && !answer.isEmpty()) return int(found);
  static const QRegularExpression label(QStringLiteral("^([A-Da-d])\\s*[).:]"));
  if (const QRegularExpressionMatch match = label.match(answer); match.hasMatch()) {
    return letterIndex(match.captured(1));
  }
  return std::nullopt;
}

std::optional<GeneratedQuizQuestion> makeQuestion(const QuizEnvelope::Item& item, bool trimDetails) {
  const QString prompt = item.question.value_or(QString()).trimmed();
  if (prompt.isEmpty()) return std::nullopt;
  const QStringList choices = item.choices.value_or(QStringList());
  if (choices.size() < 4) return std::nullopt;
  QStringList options;
  for (qsizetype i = 0; i < 4; ++i) options.append(AgentClient::normalizedQuizChoice(choices[i]));
  const std::optional<int> correct = answerIndex(item.answer.value_or(QString()), options);
  if (!correct) return std::nullopt;

  const auto detail = [trimDetails](const std::optional<QString>& text) -> std::optional<QString> {
    if (!text) return std::nullopt;
    return trimDetails ? text->trimmed() : *text;
  };
  GeneratedQuizQuestion question;
  question.prompt = prompt;
  question.options = options;
  question.correctIndex = *correct;
  question.explanation = detail(item.explanation).value_or(QString());
  if (item.source) {
    question.sourcePage = item.source->page;
    question.sourceSection = detail(item.source->section);
    question.sourcePassage = detail(item.source->passage);
  }
  return question;
}

// The reply text as a quiz; `failure` when it holds no envelope with questions.
Result<GeneratedQuiz> quizFromText(const QString& text, const QString& failure, bool trimDetails) {
  const std::optional<QByteArray> json = AgentClient::jsonData(text);
  if (!json) return fail(failure);
  const Result<QuizEnvelope> envelope = QuizEnvelope::decode(*json);
  if (!envelope || !envelope->questions || envelope->questions->isEmpty()) return fail(failure);
  GeneratedQuiz quiz;
  quiz.title = AgentClient::normalizedQuizTitle(envelope->title);
  for (const QuizEnvelope::Item& item : *envelope->questions) {
    if (std::optional<GeneratedQuizQuestion> question = makeQuestion(item, trimDetails)) {
      quiz.questions.append(*question);
    }
  }
  return quiz;
}

}  // namespace

std::optional<QByteArray> AgentClient::jsonData(const QString& modelText) {
  const QString trimmed = modelText.trimmed();
  const QByteArray whole = trimmed.toUtf8();
  if (parsesAsObjectOrArray(whole)) return whole;
  const qsizetype open = trimmed.indexOf(QLatin1Char('{'));
  const qsizetype close = trimmed.lastIndexOf(QLatin1Char('}'));
  if (open < 0 || close < open) return std::nullopt;
  const QByteArray span = trimmed.mid(open, close - open + 1).toUtf8();
  if (parsesAsObjectOrArray(span)) return span;
  return std::nullopt;
}

QString AgentClient::normalizedQuizChoice(const QString& choice) {
  static const QRegularExpression label(QStringLiteral("^[A-D]\\)\\s*"));
  QString text = choice.trimmed();
  if (const QRegularExpressionMatch match = label.match(text); match.hasMatch()) {
    text = text.mid(match.capturedLength()).trimmed();
  }
  return text;
}

std::optional<QString> AgentClient::normalizedQuizTitle(const std::optional<QString>& title) {
  if (!title) return std::nullopt;
  const QString trimmed = title->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<GeneratedQuizQuestion> AgentClient::makeQuizQuestion(const QuizEnvelope::Item& item) {
  return makeQuestion(item, true);
}

std::optional<GeneratedQuizQuestion> AgentClient::makeEnvelopeQuestion(const QuizEnvelope::Item& item) {
  return makeQuestion(item, false);
}

Result<GeneratedQuiz> AgentClient::parseQuizEnvelope(const QString& text) {
  return quizFromText(text, parseFailure, false);
}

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
    auto chatting = openAIChat(prompt, {}, QStringLiteral("Generate the quiz JSON now."), config.apiKey, config.model);
    const Result<QString> text = co_await chatting;
    if (!text) co_return std::unexpected(text.error());
    co_return parseQuizEnvelope(*text);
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
  body.generationConfig = GeminiRequest::Config{QStringLiteral("application/json")};
  const std::optional<HttpRequest> request =
      ProviderRequests::geminiGenerateContent(config.apiKey, config.model, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Gemini endpoint."));

  auto sending = http_.send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) co_return fail(QStringLiteral("Gemini HTTP %1").arg(response->status));
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QStringList texts;
  for (const GeminiResponse::Part& part : reply->firstCandidateParts()) {
    if (part.text) texts.append(*part.text);
  }
  co_return quizFromText(texts.join(QLatin1Char('\n')), parseFailure, true);
}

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
  for (const Resp::Block& block : reply->content.value_or(QList<Resp::Block>())) {
    if (block.type == QLatin1String("text") && block.text) texts.append(*block.text);
  }
  co_return quizFromText(texts.join(QLatin1Char('\n')), claudeParseFailure, true);
}

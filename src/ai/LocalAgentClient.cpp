#include "ai/LocalAgentClient.h"

#include "ai/PromptTemplates.h"
#include "base/HopJitter.h"
#include "base/OrderedJsonWriter.h"
#include "documents/text/BestGroundingSentence.h"
#include "platform/language/Sentences.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace LocalAgentClient {

namespace {

const QString emptyContextMessage = QStringLiteral("I can answer this better after a document is open.");
constexpr qsizetype promptContextCharacters = 6000;
constexpr qsizetype maxSteps = 4;

QString fenced(const OrderedJsonValue& json) {
  return QStringLiteral("```tarnwick_response\n") + QString::fromUtf8(OrderedJsonWriter::write(json)) +
         QStringLiteral("\n```");
}

QString prompt(const QString& question, const QString& context) {
  return QStringLiteral("Document text:\n") + prefixOfCharacters(context, promptContextCharacters) +
         QStringLiteral("\n\nUser question: ") + question;
}

// Why the model cannot be asked, or none.
std::optional<QString> gate(const LocalModel& model, const QString& context) {
  if (std::optional<QString> reason = model.unavailableReason()) return reason;
  if (context.trimmed().isEmpty()) return emptyContextMessage;
  return std::nullopt;
}

}  // namespace

QStringList replyLines(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};

  static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
  QStringList pieces;
  for (const QString& piece : trimmed.split(newline)) {
    if (!piece.trimmed().isEmpty()) pieces.append(piece.trimmed());
  }
  if (pieces.size() < 2) {
    pieces.clear();
    Sentences::enumerate(trimmed, [&](TextRange range) { return collectSentence(range, trimmed, pieces); });
  }

  static const QRegularExpression listNumber(QStringLiteral("^\\d+[\\.\\)]\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  QStringList lines;
  for (QString piece : pieces) {
    const QRegularExpressionMatch number = listNumber.match(piece);
    if (number.hasMatch()) piece.remove(number.capturedStart(), number.capturedLength());
    if (piece.startsWith(QLatin1String("- ")) || piece.startsWith(QStringLiteral("\u2022 "))) piece.remove(0, 2);
    piece = piece.trimmed();
    if (!piece.isEmpty()) lines.append(piece);
  }
  return lines;
}

QString failureBlock(const QString& message) {
  // Apostrophes for double quotes keep the text as it has always looked; the encoder escapes
  // everything else.
  QString text = message;
  text.replace(QLatin1Char('"'), QLatin1Char('\''));
  return fenced(OrderedJsonValue::object({{QStringLiteral("callout"), text},
                                          {QStringLiteral("answer"), text},
                                          {QStringLiteral("steps"), OrderedJsonValue::array()},
                                          {QStringLiteral("highlights"), OrderedJsonValue::array()}}));
}

QString packageResponse(const QString& text, const QString& context) {
  const QStringList lines = replyLines(text);
  if (lines.isEmpty()) {
    return failureBlock(QStringLiteral("The on-device model returned an empty response \u2014 try again."));
  }
  OrderedJsonValue steps = OrderedJsonValue::array();
  for (qsizetype i = 1; i < lines.size() && i <= maxSteps; ++i) {
    OrderedJsonValue step =
        OrderedJsonValue::object({{QStringLiteral("title"), QString()}, {QStringLiteral("say"), lines[i]}});
    if (const std::optional<QString> quote = bestGroundingSentence(context, lines[i])) {
      step.insert(QStringLiteral("quote"), *quote);
    }
    steps.append(std::move(step));
  }
  OrderedJsonValue highlights = OrderedJsonValue::array();
  if (const std::optional<QString> grounding = bestGroundingSentence(context, lines.first())) {
    highlights.append(*grounding);
  }
  return fenced(OrderedJsonValue::object({{QStringLiteral("callout"), lines.first()},
                                          {QStringLiteral("steps"), steps},
                                          {QStringLiteral("answer"), lines.join(QLatin1Char(' '))},
                                          {QStringLiteral("highlights"), highlights}}));
}

QString packageThreadReply(const QString& text, const QString& context) {
  const QStringList lines = replyLines(text);
  OrderedJsonValue steps = OrderedJsonValue::array();
  for (qsizetype i = 0; i < lines.size() && i < maxSteps; ++i) {
    OrderedJsonValue step = OrderedJsonValue::object({{QStringLiteral("text"), lines[i]}});
    if (const std::optional<QString> quote = bestGroundingSentence(context, lines[i])) {
      step.insert(QStringLiteral("citation"),
                  OrderedJsonValue::object({{QStringLiteral("quote"), *quote}, {QStringLiteral("page"), 1}}));
    }
    steps.append(std::move(step));
  }
  return QString::fromUtf8(OrderedJsonWriter::write(steps));
}

QCoro::Task<QString> answer(LocalModel& model, QString question, QString context) {
  if (const std::optional<QString> reason = gate(model, context)) co_return failureBlock(*reason);
  const QString instructions = loadPromptTemplate(QStringLiteral("agent_system_local_text"));
  auto responding = model.respond(instructions, prompt(question, context));
  Result<QString> reply = co_await responding;
  if (!reply) co_return failureBlock(QStringLiteral("On-device model error: ") + reply.error().message);
  // Grounding searches the whole context up to five times: off the main thread.
  QFuture<QString> packaging = QtConcurrent::run(HopJitter::around(&packageResponse), *reply, context);
  QString packaged = co_await packaging;
  co_return packaged;
}

QCoro::Task<QString> threadReply(LocalModel& model, QString question, QString context) {
  if (gate(model, context)) co_return QStringLiteral("[]");
  const QString instructions = loadPromptTemplate(QStringLiteral("agent_system_local_text"));
  const QString threadPrompt =
      prompt(question, context) +
      QStringLiteral("\n\nReply in 1-4 short sentences, one per line \u2014 each will become its own grounded step.");
  auto responding = model.respond(instructions, threadPrompt);
  Result<QString> reply = co_await responding;
  if (!reply) co_return QStringLiteral("[]");
  QFuture<QString> packaging = QtConcurrent::run(HopJitter::around(&packageThreadReply), *reply, context);
  QString packaged = co_await packaging;
  co_return packaged;
}

}  // namespace LocalAgentClient

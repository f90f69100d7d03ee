#include "ai/AgentReplyDecoding.h"

#include "ai/JSONValue.h"
#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qsizetype readingQuestionLimit = 5;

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

}  // namespace

QString AgentReadingQuestion::symbolName() const {
  static const QMap<QString, QString> symbols{
      {QStringLiteral("definition"), QStringLiteral("text.magnifyingglass")},
      {QStringLiteral("mechanism"), QStringLiteral("arrow.triangle.branch")},
      {QStringLiteral("figure"), QStringLiteral("photo")},
      {QStringLiteral("comparison"), QStringLiteral("arrow.left.arrow.right")},
      {QStringLiteral("misconception"), QStringLiteral("exclamationmark.bubble")},
      {QStringLiteral("transfer"), QStringLiteral("arrow.up.right.circle")},
  };
  return symbols.value(category, QStringLiteral("questionmark.bubble"));
}

namespace AgentReplyDecoding {

const QString threadReplyToolName = QStringLiteral("tarnwick_thread_reply");

std::optional<QString> stepsArray(const QString& text) {
  const qsizetype open = text.indexOf(QLatin1Char('['));
  const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
  if (open < 0 || close < 0 || close < open) return std::nullopt;
  return text.mid(open, close - open + 1);
}

QJsonArray replyContent(const QByteArray& body) {
  // A body that is not a JSON object reads as a reply without content.
  return JsonFields::object(body).value_or(QJsonObject()).value(QStringLiteral("content")).toArray();
}

QList<QJsonObject> contentBlocks(const QJsonArray& content) {
  QList<QJsonObject> blocks;
  for (const QJsonValue& block : content) {
    if (block.isObject()) blocks.append(block.toObject());
  }
  return blocks;
}

bool isToolUse(const QJsonObject& block) {
  return block.value(QStringLiteral("type")).toString() == QLatin1String("tool_use");
}

bool isThreadReplyTool(const QJsonObject& block) {
  const QJsonValue name = block.value(QStringLiteral("name"));
  return isToolUse(block) && name.isString() && name.toString() == threadReplyToolName;
}

std::optional<QString> threadReplySteps(const QList<QJsonObject>& blocks) {
  for (const QJsonObject& block : blocks) {
    if (!isThreadReplyTool(block)) continue;
    const QJsonValue steps = block.value(QStringLiteral("input")).toObject().value(QStringLiteral("steps"));
    if (steps.isString()) return steps.toString();
    if (steps.isArray()) return QString::fromUtf8(QJsonDocument(steps.toArray()).toJson(QJsonDocument::Compact));
    return std::nullopt;
  }
  return std::nullopt;
}

QString plainText(const QList<QJsonObject>& blocks) {
  QStringList texts;
  for (const QJsonObject& block : blocks) {
    const QJsonValue text = block.value(QStringLiteral("text"));
    if (block.value(QStringLiteral("type")).toString() == QLatin1String("text") && text.isString()) {
      texts.append(text.toString());
    }
  }
  return texts.join(QLatin1Char('\n')).trimmed();
}

QMap<QString, QString> toolCallArguments(const QJsonObject& call) {
  JSONArguments arguments;
  const QJsonObject input = call.value(QStringLiteral("input")).toObject();
  for (auto it = input.constBegin(); it != input.constEnd(); ++it) {
    arguments.insert(it.key(), JSONValue::fromJson(it.value()));
  }
  return stringArguments(arguments);
}

QString singleStep(const QString& text) {
  const QJsonArray single{QJsonObject{{QStringLiteral("text"), text}}};
  return QString::fromUtf8(QJsonDocument(single).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> jsonData(const QString& modelText) {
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

QString normalizedQuizChoice(const QString& choice) {
  static const QRegularExpression label(QStringLiteral("^[A-D]\\)\\s*"));
  QString text = choice.trimmed();
  if (const QRegularExpressionMatch match = label.match(text); match.hasMatch()) {
    text = text.mid(match.capturedLength()).trimmed();
  }
  return text;
}

std::optional<QString> normalizedQuizTitle(const std::optional<QString>& title) {
  if (!title) return std::nullopt;
  const QString trimmed = title->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<GeneratedQuizQuestion> quizQuestion(const QuizEnvelope::Item& item, bool trimDetails) {
  const QString prompt = item.question.value_or(QString()).trimmed();
  if (prompt.isEmpty()) return std::nullopt;
  const QStringList choices = item.choices.value_or(QStringList());
  if (choices.size() < 4) return std::nullopt;
  QStringList options;
  for (qsizetype i = 0; i < 4; ++i) options.append(normalizedQuizChoice(choices[i]));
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

Result<GeneratedQuiz> quizFromText(const QString& text, const QString& failure, bool trimDetails) {
  const std::optional<QByteArray> json = jsonData(text);
  if (!json) return fail(failure);
  const Result<QuizEnvelope> envelope = QuizEnvelope::decode(*json);
  if (!envelope || !envelope->questions || envelope->questions->isEmpty()) return fail(failure);
  GeneratedQuiz quiz;
  quiz.title = normalizedQuizTitle(envelope->title);
  for (const QuizEnvelope::Item& item : *envelope->questions) {
    if (std::optional<GeneratedQuizQuestion> question = quizQuestion(item, trimDetails)) {
      quiz.questions.append(*question);
    }
  }
  return quiz;
}

QList<AgentReadingQuestion> readingQuestions(const QString& text) {
  QString kept = text.trimmed();
  const qsizetype open = kept.indexOf(QLatin1Char('['));
  const qsizetype close = kept.lastIndexOf(QLatin1Char(']'));
  if (open >= 0 && close >= 0) {
    if (close < open) return {};
    kept = kept.mid(open, close - open + 1);
  }
  const Result<QJsonArray> array = JsonFields::array(kept.toUtf8());
  if (!array) return {};
  QList<AgentReadingQuestion> questions;
  for (const QJsonValue& element : *array) {
    if (!element.isObject()) return {};
    const Result<QString> category = JsonFields::requiredString(element.toObject(), QStringLiteral("category"));
    const Result<QString> question = JsonFields::requiredString(element.toObject(), QStringLiteral("question"));
    if (!category || !question) return {};
    questions.append({QUuid::createUuid(), *category, *question});
  }
  return questions.mid(0, readingQuestionLimit);
}

}  // namespace AgentReplyDecoding

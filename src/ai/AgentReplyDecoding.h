#pragma once

#include "ai/QuizEnvelope.h"
#include "base/Error.h"
#include "quiz/records/GeneratedQuizQuestion.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// A question chip for the page being read.
struct AgentReadingQuestion {
  QUuid id;          // fresh for every decoding
  QString category;  // as the model wrote it
  QString question;

  // The chip's symbol for its category ("questionmark.bubble" for any other).
  QString symbolName() const;
  bool operator==(const AgentReadingQuestion&) const = default;
};

// What the assistant makes of a model's reply text or body: thread-reply steps, quizzes and
// reading questions. Pure decoding, apart from the network, so that it can be fed any bytes.
namespace AgentReplyDecoding {

// The name of the tool through which a model returns a thread reply's steps.
extern const QString threadReplyToolName;

// The text from the first "[" through the last "]", or none when there is no such span.
std::optional<QString> stepsArray(const QString& text);
// An Anthropic reply's "content" as sent; empty when the body is not a JSON object.
QJsonArray replyContent(const QByteArray& body);
// The objects among the content's blocks.
QList<QJsonObject> contentBlocks(const QJsonArray& content);
bool isToolUse(const QJsonObject& block);
bool isThreadReplyTool(const QJsonObject& block);
// The steps of the first reply-tool call, as text; none when that call's input has no usable
// "steps".
std::optional<QString> threadReplySteps(const QList<QJsonObject>& blocks);
// The text blocks joined by newlines and trimmed.
QString plainText(const QList<QJsonObject>& blocks);
// A document-tool call's input as the texts the tool is run with.
QMap<QString, QString> toolCallArguments(const QJsonObject& call);
// A plain answer as a single step without citation.
QString singleStep(const QString& text);

// The reply text as JSON bytes: the whole trimmed text when it is a JSON object or array, else
// the span from the first "{" to the last "}" when that is JSON; none otherwise.
std::optional<QByteArray> jsonData(const QString& modelText);
// A choice trimmed, without one leading "A)" to "D)" label.
QString normalizedQuizChoice(const QString& choice);
// The title trimmed; none when absent or blank.
std::optional<QString> normalizedQuizTitle(const std::optional<QString>& title);
// One envelope item as a question, or none (no question text, fewer than four choices, no
// readable answer). With `trimDetails` the explanation, section and passage are trimmed.
std::optional<GeneratedQuizQuestion> quizQuestion(const QuizEnvelope::Item& item, bool trimDetails);
// The reply text as a quiz; `failure` when it holds no envelope with questions.
Result<GeneratedQuiz> quizFromText(const QString& text, const QString& failure, bool trimDetails);

// The first five questions of the reply's JSON array; none when the array does not decode.
QList<AgentReadingQuestion> readingQuestions(const QString& text);

}  // namespace AgentReplyDecoding

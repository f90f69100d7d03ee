/*
 * Turns a question into a JSON object and back. Reading is all or nothing: every field is fetched
 * first and checked together, so a caller gets a complete question or nullopt, never one padded
 * with defaults.
 */
#include "quiz/records/QuizQuestionState.h"

#include "base/JsonFields.h"

#include <QJsonArray>

QJsonObject QuizQuestionState::toJson() const {
  QJsonObject json{
      {QStringLiteral("id"), id},
      {QStringLiteral("pageIndex"), pageIndex},
      {QStringLiteral("prompt"), prompt},
      {QStringLiteral("options"), QJsonArray::fromStringList(options)},
      {QStringLiteral("correctIndex"), correctIndex},
      {QStringLiteral("explanation"), explanation},
      {QStringLiteral("sourceExcerpt"), sourceExcerpt},
      {QStringLiteral("origin"), quizQuestionOriginRaw(origin)},
      {QStringLiteral("questionType"), quizQuestionTypeRaw(questionType)},
  };
  if (selectedIndex) json.insert(QStringLiteral("selectedIndex"), *selectedIndex);
  return json;
}

std::optional<QuizQuestionState> QuizQuestionState::fromJson(const QJsonObject& json) {
  using namespace JsonFields;
  const auto id = string(json, QStringLiteral("id"));
  const auto pageIndex = integer(json, QStringLiteral("pageIndex"));
  const auto prompt = string(json, QStringLiteral("prompt"));
  const auto options = strings(json, QStringLiteral("options"));
  const auto correctIndex = integer(json, QStringLiteral("correctIndex"));
  const auto explanation = string(json, QStringLiteral("explanation"));
  const auto excerpt = string(json, QStringLiteral("sourceExcerpt"));
  // A missing origin or type is passed on as an empty string, which matches no stored word, so it
  // fails the check below just as an unknown word does.
  const auto origin = quizQuestionOriginFromRaw(string(json, QStringLiteral("origin")).value_or(QString()));
  const auto type = quizQuestionTypeFromRaw(string(json, QStringLiteral("questionType")).value_or(QString()));
  if (!id || !pageIndex || !prompt || !options || !correctIndex || !explanation || !excerpt || !origin || !type) {
    return std::nullopt;
  }
  std::optional<int> selected;
  // An absent key and a JSON null both mean unanswered. A value that is there but is no integer
  // rejects the whole question, so a damaged answer is not taken for a skipped question.
  if (json.contains(QStringLiteral("selectedIndex")) && !json.value(QStringLiteral("selectedIndex")).isNull()) {
    selected = integer(json, QStringLiteral("selectedIndex"));
    if (!selected) return std::nullopt;
  }
  // Filled by position, so the order must follow the struct's declarations; swapping two
  // neighbouring strings would still compile.
  return QuizQuestionState{*id,          *pageIndex, *prompt, *options, *correctIndex,
                           *explanation, *excerpt,   *origin, *type,    selected};
}

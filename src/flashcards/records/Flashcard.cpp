#include "flashcards/records/Flashcard.h"

#include "base/JsonFields.h"

using namespace JsonFields;

QJsonObject Flashcard::toJson() const {
  return QJsonObject{
      {QStringLiteral("id"), id},
      {QStringLiteral("docId"), docId},
      {QStringLiteral("docTitle"), docTitle},
      {QStringLiteral("docSource"), docSource},
      {QStringLiteral("pageIndex"), pageIndex},
      {QStringLiteral("front"), front},
      {QStringLiteral("back"), back},
      {QStringLiteral("createdAt"), secondsSinceReferenceDate(createdAt)},
      {QStringLiteral("nextReviewAt"), secondsSinceReferenceDate(nextReviewAt)},
      {QStringLiteral("easeFactor"), easeFactor},
      {QStringLiteral("intervalDays"), intervalDays},
      {QStringLiteral("repetitions"), repetitions},
  };
}

std::optional<Flashcard> Flashcard::fromJson(const QJsonObject& json) {
  const auto id = string(json, QStringLiteral("id"));
  const auto docId = string(json, QStringLiteral("docId"));
  const auto docTitle = string(json, QStringLiteral("docTitle"));
  const auto docSource = string(json, QStringLiteral("docSource"));
  const auto pageIndex = integer(json, QStringLiteral("pageIndex"));
  const auto front = string(json, QStringLiteral("front"));
  const auto back = string(json, QStringLiteral("back"));
  const auto createdAt = date(json, QStringLiteral("createdAt"));
  const auto nextReviewAt = date(json, QStringLiteral("nextReviewAt"));
  const auto easeFactor = number(json, QStringLiteral("easeFactor"));
  const auto intervalDays = integer(json, QStringLiteral("intervalDays"));
  const auto repetitions = integer(json, QStringLiteral("repetitions"));
  if (!id || !docId || !docTitle || !docSource || !pageIndex || !front || !back || !createdAt || !nextReviewAt ||
      !easeFactor || !intervalDays || !repetitions) {
    return std::nullopt;
  }
  return Flashcard{*id,   *docId,     *docTitle,     *docSource,  *pageIndex,    *front,
                   *back, *createdAt, *nextReviewAt, *easeFactor, *intervalDays, *repetitions};
}

/*
 * Converts a flashcard to and from a JSON object. Both directions spell the same twelve keys, so a
 * key changed in one must be changed in the other, or cards already written no longer read back.
 * Reading is all or nothing: each field is fetched as an optional first, and a card is built only
 * when none of them is empty.
 */
#include "flashcards/records/Flashcard.h"

#include "base/JsonFields.h"

QJsonObject Flashcard::toJson() const {
  return QJsonObject{
      {QStringLiteral("id"), id},
      {QStringLiteral("docId"), docId},
      {QStringLiteral("docTitle"), docTitle},
      {QStringLiteral("docSource"), docSource},
      {QStringLiteral("pageIndex"), pageIndex},
      {QStringLiteral("front"), front},
      {QStringLiteral("back"), back},
      {QStringLiteral("createdAt"), JsonFields::secondsSinceReferenceDate(createdAt)},
      {QStringLiteral("nextReviewAt"), JsonFields::secondsSinceReferenceDate(nextReviewAt)},
      {QStringLiteral("easeFactor"), easeFactor},
      {QStringLiteral("intervalDays"), intervalDays},
      {QStringLiteral("repetitions"), repetitions},
  };
}

std::optional<Flashcard> Flashcard::fromJson(const QJsonObject& json) {
  const auto id = JsonFields::string(json, QStringLiteral("id"));
  const auto docId = JsonFields::string(json, QStringLiteral("docId"));
  const auto docTitle = JsonFields::string(json, QStringLiteral("docTitle"));
  const auto docSource = JsonFields::string(json, QStringLiteral("docSource"));
  const auto pageIndex = JsonFields::integer(json, QStringLiteral("pageIndex"));
  const auto front = JsonFields::string(json, QStringLiteral("front"));
  const auto back = JsonFields::string(json, QStringLiteral("back"));
  const auto createdAt = JsonFields::date(json, QStringLiteral("createdAt"));
  const auto nextReviewAt = JsonFields::date(json, QStringLiteral("nextReviewAt"));
  const auto easeFactor = JsonFields::number(json, QStringLiteral("easeFactor"));
  const auto intervalDays = JsonFields::integer(json, QStringLiteral("intervalDays"));
  const auto repetitions = JsonFields::integer(json, QStringLiteral("repetitions"));
  // The member defaults, such as an ease factor of 2.5, never fill a gap: one field without a
  // value rejects the whole card.
  if (!id || !docId || !docTitle || !docSource || !pageIndex || !front || !back || !createdAt || !nextReviewAt ||
      !easeFactor || !intervalDays || !repetitions) {
    return std::nullopt;
  }
  // Filled by position, so the order must follow the member declarations; front and back swapped
  // would still compile.
  return Flashcard{*id,   *docId,     *docTitle,     *docSource,  *pageIndex,    *front,
                   *back, *createdAt, *nextReviewAt, *easeFactor, *intervalDays, *repetitions};
}

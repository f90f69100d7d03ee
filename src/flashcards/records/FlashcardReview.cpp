/*
 * Writes one graded answer as JSON and reads it back, giving nothing when any of its three fields
 * has no value.
 */
#include "flashcards/records/FlashcardReview.h"

#include "base/JsonFields.h"

QJsonObject FlashcardReview::toJson() const {
  return QJsonObject{{QStringLiteral("cardId"), cardId},
                     {QStringLiteral("quality"), quality},
                     {QStringLiteral("reviewedAt"), JsonFields::secondsSinceReferenceDate(reviewedAt)}};
}

std::optional<FlashcardReview> FlashcardReview::fromJson(const QJsonObject& json) {
  const auto cardId = JsonFields::string(json, QStringLiteral("cardId"));
  const auto quality = JsonFields::integer(json, QStringLiteral("quality"));
  const auto reviewedAt = JsonFields::date(json, QStringLiteral("reviewedAt"));
  if (!cardId || !quality || !reviewedAt) return std::nullopt;
  // Filled by position, in the order in which the struct declares its members.
  return FlashcardReview{*cardId, *quality, *reviewedAt};
}

#include "flashcards/records/FlashcardReview.h"

#include "base/JsonFields.h"

using namespace JsonFields;

QJsonObject FlashcardReview::toJson() const {
  return QJsonObject{{QStringLiteral("cardId"), cardId},
                     {QStringLiteral("quality"), quality},
                     {QStringLiteral("reviewedAt"), secondsSinceReferenceDate(reviewedAt)}};
}

std::optional<FlashcardReview> FlashcardReview::fromJson(const QJsonObject& json) {
  const auto cardId = string(json, QStringLiteral("cardId"));
  const auto quality = integer(json, QStringLiteral("quality"));
  const auto reviewedAt = date(json, QStringLiteral("reviewedAt"));
  if (!cardId || !quality || !reviewedAt) return std::nullopt;
  return FlashcardReview{*cardId, *quality, *reviewedAt};
}

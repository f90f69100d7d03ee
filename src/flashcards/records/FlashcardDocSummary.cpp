/*
 * Carries one document's card counts to and from JSON under the same four keys; reading gives
 * nothing unless each key yields a value.
 */
#include "flashcards/records/FlashcardDocSummary.h"

#include "base/JsonFields.h"

QJsonObject FlashcardDocSummary::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("docTitle"), docTitle},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("due"), due}};
}

std::optional<FlashcardDocSummary> FlashcardDocSummary::fromJson(const QJsonObject& json) {
  const auto id = JsonFields::string(json, QStringLiteral("id"));
  const auto docTitle = JsonFields::string(json, QStringLiteral("docTitle"));
  const auto total = JsonFields::integer(json, QStringLiteral("total"));
  const auto due = JsonFields::integer(json, QStringLiteral("due"));
  if (!id || !docTitle || !total || !due) return std::nullopt;
  // Filled by position: total must stay before due, as both are integers and a swap would compile.
  return FlashcardDocSummary{*id, *docTitle, *total, *due};
}

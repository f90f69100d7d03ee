#include "flashcards/records/FlashcardDocSummary.h"

#include "base/JsonFields.h"

using namespace JsonFields;

QJsonObject FlashcardDocSummary::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("docTitle"), docTitle},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("due"), due}};
}

std::optional<FlashcardDocSummary> FlashcardDocSummary::fromJson(const QJsonObject& json) {
  const auto id = string(json, QStringLiteral("id"));
  const auto docTitle = string(json, QStringLiteral("docTitle"));
  const auto total = integer(json, QStringLiteral("total"));
  const auto due = integer(json, QStringLiteral("due"));
  if (!id || !docTitle || !total || !due) return std::nullopt;
  return FlashcardDocSummary{*id, *docTitle, *total, *due};
}

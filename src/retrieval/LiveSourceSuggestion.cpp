/*
 * Converts a passage suggestion to and from its JSON object. Reading checks one field at a time
 * and stops at the first that is missing or malformed, returning that field's error, so a caller
 * never gets a half-filled suggestion. Both directions must use the same keys, and the heading is
 * the one key that may be absent.
 */
#include "retrieval/LiveSourceSuggestion.h"

#include "base/JsonFields.h"

#include <cmath>
#include <limits>

Result<QJsonObject> LiveSourceSuggestion::toJson() const {
  // QJsonValue turns NaN and infinities into null, which requireNumber would refuse when the line
  // is read back.
  if (!std::isfinite(score)) return fail(QStringLiteral("The suggestion's score is not a finite number."));
  QJsonObject object{
      {QStringLiteral("id"), JsonFields::uuidText(id)}, {QStringLiteral("atMs"), atMs},
      {QStringLiteral("pageIndex"), pageIndex},         {QStringLiteral("snippet"), snippet},
      {QStringLiteral("highlightTerm"), highlightTerm}, {QStringLiteral("score"), score},
  };
  // An absent heading writes no key, while an empty but present one is written and comes back as
  // present.
  if (heading) object.insert(QStringLiteral("heading"), *heading);
  return object;
}

Result<LiveSourceSuggestion> LiveSourceSuggestion::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("A source suggestion must be a JSON object."));
  const QJsonObject object = value.toObject();
  LiveSourceSuggestion suggestion;
  const auto id = JsonFields::requireUuid(object, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  suggestion.id = *id;
  const auto atMs = JsonFields::requireInteger(object, QStringLiteral("atMs"));
  if (!atMs) return std::unexpected(atMs.error());
  suggestion.atMs = *atMs;
  const auto pageIndex = JsonFields::requireInteger(object, QStringLiteral("pageIndex"));
  if (!pageIndex) return std::unexpected(pageIndex.error());
  // Must come before the cast to int: 3000000000 fits the qint64 but not an int, and would
  // otherwise turn into another page.
  if (*pageIndex < std::numeric_limits<int>::min() || *pageIndex > std::numeric_limits<int>::max()) {
    return fail(QStringLiteral("The field \"pageIndex\" is not a page number."));
  }
  suggestion.pageIndex = static_cast<int>(*pageIndex);
  // An explicit null reads as no heading too.
  if (!object.value(QStringLiteral("heading")).isUndefined() && !object.value(QStringLiteral("heading")).isNull()) {
    // Once a value other than null is there it must be text; a number here fails the whole
    // suggestion instead of being dropped.
    const auto heading = JsonFields::requireString(object, QStringLiteral("heading"));
    if (!heading) return std::unexpected(heading.error());
    suggestion.heading = *heading;
  }
  const auto snippet = JsonFields::requireString(object, QStringLiteral("snippet"));
  if (!snippet) return std::unexpected(snippet.error());
  suggestion.snippet = *snippet;
  const auto highlightTerm = JsonFields::requireString(object, QStringLiteral("highlightTerm"));
  if (!highlightTerm) return std::unexpected(highlightTerm.error());
  suggestion.highlightTerm = *highlightTerm;
  const auto score = JsonFields::requireNumber(object, QStringLiteral("score"));
  if (!score) return std::unexpected(score.error());
  suggestion.score = *score;
  return suggestion;
}

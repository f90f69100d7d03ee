/*
 * Writes a transcript segment as a JSON object and reads it back, with the same four keys in both
 * directions.
 */
#include "retrieval/LiveTranscriptSegment.h"

#include "base/JsonFields.h"

QJsonObject LiveTranscriptSegment::toJson() const {
  return QJsonObject{
      {QStringLiteral("id"), JsonFields::uuidText(id_)},
      {QStringLiteral("startMs"), startMs_},
      {QStringLiteral("endMs"), endMs_},
      {QStringLiteral("text"), text_},
  };
}

// The segment has no setters, so all four values are read and checked before it is constructed in
// one step. The first bad field ends the reading with its own error, and keys other than these
// four are ignored.
Result<LiveTranscriptSegment> LiveTranscriptSegment::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("A transcript segment must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto id = JsonFields::requireUuid(object, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  const auto startMs = JsonFields::requireInteger(object, QStringLiteral("startMs"));
  if (!startMs) return std::unexpected(startMs.error());
  const auto endMs = JsonFields::requireInteger(object, QStringLiteral("endMs"));
  if (!endMs) return std::unexpected(endMs.error());
  const auto text = JsonFields::requireString(object, QStringLiteral("text"));
  if (!text) return std::unexpected(text.error());
  return LiveTranscriptSegment(*id, *startMs, *endMs, *text);
}

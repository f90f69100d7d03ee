/*
 * Converts an annotation draft to and from JSON, leaving the nested source to LiveSourceSuggestion
 * in both directions. The first error ends the conversion and is returned unchanged, so the caller
 * gets a whole draft or none.
 */
#include "live/records/LiveAnnotationDraft.h"

#include "base/JsonFields.h"

Result<QJsonObject> LiveAnnotationDraft::toJson() const {
  // The source is the only part whose conversion can fail, so it is settled before the object is
  // built.
  const auto sourceJson = source.toJson();
  if (!sourceJson) return std::unexpected(sourceJson.error());
  return QJsonObject{
      {QStringLiteral("id"), JsonFields::uuidText(id)},
      {QStringLiteral("title"), title},
      {QStringLiteral("body"), body},
      {QStringLiteral("source"), *sourceJson},
  };
}

Result<LiveAnnotationDraft> LiveAnnotationDraft::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("An annotation draft must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto id = JsonFields::requireUuid(object, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  const auto title = JsonFields::requireString(object, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  const auto body = JsonFields::requireString(object, QStringLiteral("body"));
  if (!body) return std::unexpected(body.error());
  const auto sourceObject = JsonFields::requireObject(object, QStringLiteral("source"));
  if (!sourceObject) return std::unexpected(sourceObject.error());
  const auto source = LiveSourceSuggestion::fromJson(*sourceObject);
  if (!source) return std::unexpected(source.error());
  // The values are matched to the fields by position. Title and body are both strings, so swapping
  // them would still compile.
  return LiveAnnotationDraft{*id, *title, *body, *source};
}

#include "live/records/LiveAnnotationDraft.h"

#include "base/JsonFields.h"

using namespace JsonFields;

Result<QJsonObject> LiveAnnotationDraft::toJson() const {
  const auto sourceJson = source.toJson();
  if (!sourceJson) return std::unexpected(sourceJson.error());
  return QJsonObject{
      {QStringLiteral("id"), uuidText(id)},
      {QStringLiteral("title"), title},
      {QStringLiteral("body"), body},
      {QStringLiteral("source"), *sourceJson},
  };
}

Result<LiveAnnotationDraft> LiveAnnotationDraft::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("An annotation draft must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto id = requireUuid(object, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  const auto title = requireString(object, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  const auto body = requireString(object, QStringLiteral("body"));
  if (!body) return std::unexpected(body.error());
  const auto sourceObject = requireObject(object, QStringLiteral("source"));
  if (!sourceObject) return std::unexpected(sourceObject.error());
  const auto source = LiveSourceSuggestion::fromJson(*sourceObject);
  if (!source) return std::unexpected(source.error());
  return LiveAnnotationDraft{*id, *title, *body, *source};
}

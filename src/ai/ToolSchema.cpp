#include "ai/ToolSchema.h"

#include "ai/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject ToolSchema::Property::toJson() const {
  QJsonObject object{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
  if (items) object.insert(QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), items->type}});
  return object;
}

QJsonObject ToolSchema::toJson() const {
  QJsonObject props;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) props.insert(it.key(), it.value().toJson());
  return {{QStringLiteral("type"), type},
          {QStringLiteral("properties"), props},
          {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

Result<ProviderErrorPayload> ProviderErrorPayload::decode(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  const auto error = JsonFields::optionalObject(*root, QStringLiteral("error"));
  if (!error) return std::unexpected(error.error());
  ProviderErrorPayload payload;
  if (*error) {
    const auto message = JsonFields::optionalString(**error, QStringLiteral("message"));
    if (!message) return std::unexpected(message.error());
    payload.error = Info{*message};
  }
  return payload;
}

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

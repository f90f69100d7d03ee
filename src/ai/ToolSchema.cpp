/*
 * Writes a tool's schema as a JSON object, with each property writing its own part.
 */
#include "ai/ToolSchema.h"

#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject ToolSchema::Property::toJson() const {
  QJsonObject object{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
  // Without an element type there is no "items" key at all, rather than a null one.
  if (items) object.insert(QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), items->type}});
  return object;
}

QJsonObject ToolSchema::toJson() const {
  QJsonObject props;
  // Both maps are keyed by property name, so the order in which properties were added is not kept.
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) props.insert(it.key(), it.value().toJson());
  return {{QStringLiteral("type"), type},
          {QStringLiteral("properties"), props},
          {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

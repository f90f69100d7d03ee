#include "threads/records/AgentErrorPayload.h"

#include "base/JsonFields.h"
#include "base/OrderedJsonWriter.h"

#include <QJsonDocument>

QByteArray AgentErrorPayload::toJson() const {
  return OrderedJsonWriter::write(OrderedJsonValue::object({{"retryText", retryText}, {"message", message}}));
}

std::optional<AgentErrorPayload> AgentErrorPayload::fromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const std::optional<QString> retryText = JsonFields::string(object, QStringLiteral("retryText"));
  const std::optional<QString> message = JsonFields::string(object, QStringLiteral("message"));
  if (!retryText || !message) return std::nullopt;
  return AgentErrorPayload{*retryText, *message};
}

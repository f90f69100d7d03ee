#include "ai/providers/ProviderErrorPayload.h"

#include "base/JsonFields.h"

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

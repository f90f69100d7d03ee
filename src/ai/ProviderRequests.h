#pragma once

#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The HTTP requests of the three language-model endpoints: address, headers and the 60-second
// time-out. None when the address cannot be formed (an unusable base URL override, or no model).
// Keys travel only in headers, never in the address.
namespace ProviderRequests {

// POST /v1/messages with "x-api-key" and "anthropic-version".
std::optional<HttpRequest> anthropicMessages(const QString& apiKey, const QByteArray& body);
// POST /v1/chat/completions with "Authorization: Bearer <key>".
std::optional<HttpRequest> openAIChatCompletions(const QString& apiKey, const QByteArray& body);
// POST /v1beta/models/<model>:generateContent with "x-goog-api-key"; the model is one escaped
// path segment.
std::optional<HttpRequest> geminiGenerateContent(const QString& apiKey, const QString& model, const QByteArray& body);

}  // namespace ProviderRequests

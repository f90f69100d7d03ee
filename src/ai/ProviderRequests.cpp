/*
 * Builds JSON POST requests for three model services, each taking its URL from ServiceEndpoint and
 * putting the key in the header that service expects. Nothing is sent here.
 */
#include "ai/ProviderRequests.h"

#include "platform/net/ServiceEndpoint.h"

namespace ProviderRequests {

std::optional<HttpRequest> anthropicMessages(const QString& apiKey, const QByteArray& body) {
  const std::optional<QUrl> url = ServiceEndpoint::url(Service::anthropic, QStringLiteral("/v1/messages"));
  if (!url) return std::nullopt;
  return HttpRequest::postJson(*url, body, {{"x-api-key", apiKey.toUtf8()}, {"anthropic-version", "2023-06-01"}});
}

std::optional<HttpRequest> openAIChatCompletions(const QString& apiKey, const QByteArray& body) {
  const std::optional<QUrl> url = ServiceEndpoint::url(Service::openAI, QStringLiteral("/v1/chat/completions"));
  if (!url) return std::nullopt;
  return HttpRequest::postJson(*url, body, {{"Authorization", "Bearer " + apiKey.toUtf8()}});
}

std::optional<HttpRequest> geminiGenerateContent(const QString& apiKey, const QString& model, const QByteArray& body) {
  // An empty name would leave the path as "/v1beta/models/:generateContent", which names no model.
  if (model.isEmpty()) return std::nullopt;
  // "/", "?", "#" or ".." in a model name must not reach another path of the service.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(model));
  // The escape turns "a/b" into "a%2Fb". Dots are not escaped, but the suffix joins the same
  // segment, so ".." becomes "..:generateContent" and does not climb a level.
  const std::optional<QUrl> url = ServiceEndpoint::url(
      Service::gemini, QStringLiteral("/v1beta/models/") + segment + QStringLiteral(":generateContent"));
  if (!url) return std::nullopt;
  return HttpRequest::postJson(*url, body, {{"x-goog-api-key", apiKey.toUtf8()}});
}

}  // namespace ProviderRequests

#include "ai/providers/GeminiModelService.h"

#include "base/JsonFields.h"
#include "platform/net/ServiceEndpoint.h"

#include <algorithm>

namespace GeminiModelService {

Result<Response> Response::decode(const QByteArray& body) {
  const Result<QJsonObject> object = JsonFields::object(body);
  if (!object) return std::unexpected(object.error());
  const auto models = JsonFields::optionalArray(*object, QStringLiteral("models"));
  if (!models) return std::unexpected(models.error());
  Response response;
  for (const QJsonValue& element : models->value_or(QJsonArray())) {
    const Result<QJsonObject> entry = JsonFields::objectElement(element, QStringLiteral("models"));
    if (!entry) return std::unexpected(entry.error());
    const auto name = JsonFields::requiredString(*entry, QStringLiteral("name"));
    const auto displayName = JsonFields::optionalString(*entry, QStringLiteral("displayName"));
    const auto methods = JsonFields::optionalArray(*entry, QStringLiteral("supportedGenerationMethods"));
    if (!name) return std::unexpected(name.error());
    if (!displayName) return std::unexpected(displayName.error());
    if (!methods) return std::unexpected(methods.error());
    Model model{*name, *displayName, std::nullopt};
    if (*methods) {
      QStringList list;
      for (const QJsonValue& method : **methods) {
        if (!method.isString()) {
          return JsonFields::wrongType(QStringLiteral("supportedGenerationMethods"), "a list of strings");
        }
        list.append(method.toString());
      }
      model.supportedGenerationMethods = list;
    }
    response.models.append(model);
  }
  return response;
}

QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey, QPointer<HttpCancellation> cancellation) {
  using namespace ProviderModelServices;
  const std::optional<QUrl> endpoint = ServiceEndpoint::url(Service::gemini, QStringLiteral("/v1beta/models"));
  if (!endpoint) co_return std::unexpected(invalidEndpoint(QStringLiteral("Invalid Gemini models endpoint")));
  // The key goes in a header: an address with a key in it ends up in logs and error texts.
  HttpRequest request = HttpRequest::get(withQuery(*endpoint, {{QStringLiteral("pageSize"), QStringLiteral("1000")}}),
                                         {{"x-goog-api-key", apiKey.toUtf8()}});
  request.timeout = std::chrono::seconds(20);

  auto fetching = getSuccess(http, std::move(request), apiKey, cancellation, QStringLiteral("Gemini models"));
  const auto response = co_await fetching;
  if (!response) co_return std::unexpected(response.error());
  const Result<Response> decoded = Response::decode(response->body);
  if (!decoded) co_return std::unexpected(unreadable(decoded.error()));

  const QString prefix = QStringLiteral("models/");
  QList<ProviderModelOption> result;
  for (const Model& model : decoded->models) {
    const bool generates = model.supportedGenerationMethods &&
                           model.supportedGenerationMethods->contains(QStringLiteral("generateContent"));
    if (!generates) continue;
    const QString id = model.name.startsWith(prefix) ? model.name.mid(prefix.size()) : model.name;
    result.append({id, model.displayName.value_or(id), QString()});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const ProviderModelOption& a, const ProviderModelOption& b) { return a.id > b.id; });
  co_return result;
}

}  // namespace GeminiModelService

#include "ai/providers/OpenAIModelService.h"

#include "base/JsonFields.h"
#include "platform/DateFormatting.h"
#include "platform/net/ServiceEndpoint.h"

#include <algorithm>
#include <cmath>

namespace OpenAIModelService {

Result<Response> Response::decode(const QByteArray& body) {
  const Result<ProviderModelServices::ListingReply> reply =
      ProviderModelServices::listingReply(body, QStringLiteral("data"));
  if (!reply) return std::unexpected(reply.error());
  Response response;
  for (const QJsonObject& entry : reply->entries) {
    const auto id = JsonFields::requiredString(entry, QStringLiteral("id"));
    const auto created = JsonFields::optionalNumber(entry, QStringLiteral("created"));
    if (!id) return std::unexpected(id.error());
    if (!created) return std::unexpected(created.error());
    Model model{*id, std::nullopt};
    if (*created) {
      const double seconds = **created;
      // Seconds are whole numbers; anything else is not the record we expect.
      if (seconds != std::trunc(seconds) || std::abs(seconds) > 1e15) {
        return JsonFields::wrongType(QStringLiteral("created"), "a whole number");
      }
      model.created = qint64(seconds);
    }
    response.data.append(model);
  }
  return response;
}

bool isChatModel(const QString& id) {
  const QString lowered = id.toLower();
  if (!lowered.startsWith(QLatin1String("gpt-")) && !lowered.startsWith(QLatin1Char('o'))) return false;
  for (const char* word :
       {"embedding", "whisper", "tts", "transcribe", "realtime", "audio", "image", "dall-e", "moderation", "search"}) {
    if (lowered.contains(QLatin1String(word))) return false;
  }
  return true;
}

QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey, QPointer<HttpCancellation> cancellation) {
  using namespace ProviderModelServices;
  const std::optional<QUrl> endpoint = ServiceEndpoint::url(Service::openAI, QStringLiteral("/v1/models"));
  if (!endpoint) co_return std::unexpected(invalidEndpoint(QStringLiteral("Invalid OpenAI models endpoint")));
  HttpRequest request = HttpRequest::get(*endpoint, {{"Authorization", "Bearer " + apiKey.toUtf8()}});
  request.timeout = std::chrono::seconds(20);

  auto fetching = getSuccess(http, std::move(request), apiKey, cancellation, QStringLiteral("OpenAI models"));
  const auto response = co_await fetching;
  if (!response) co_return std::unexpected(response.error());
  const Result<Response> decoded = Response::decode(response->body);
  if (!decoded) co_return std::unexpected(unreadable(decoded.error()));

  QList<Model> kept;
  for (const Model& model : decoded->data) {
    if (isChatModel(model.id)) kept.append(model);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Model& a, const Model& b) {
    const qint64 createdA = a.created.value_or(0);
    const qint64 createdB = b.created.value_or(0);
    if (createdA != createdB) return createdA > createdB;
    return a.id > b.id;
  });

  QList<ProviderModelOption> result;
  for (const Model& model : kept) {
    const QString date =
        model.created ? DateFormatting::abbreviatedDate(QDateTime::fromSecsSinceEpoch(*model.created, QTimeZone::utc()))
                      : QString();
    result.append({model.id, model.id, date});
  }
  co_return result;
}

}  // namespace OpenAIModelService

/*
 * Lists the models of an Anthropic account by walking a paged endpoint. fetchModels() requests a
 * page, Response::decode() turns its body into typed data, and the page's last id goes into a
 * cursor that supplies the starting point of the next request. Entries pile up across pages and
 * are returned only if no page fails; an error discards the earlier ones.
 */
#include "ai/providers/ClaudeModelService.h"

#include "ai/providers/ProviderErrorPayload.h"
#include "base/JsonFields.h"
#include "platform/net/ServiceEndpoint.h"

namespace ClaudeModelService {

namespace {

// The provider's own message from an error body, when it has one.
std::optional<QString> providerErrorMessage(const QByteArray& body) {
  // A body that cannot be decoded counts as one without a message, not as an error of its own.
  const Result<ProviderErrorPayload> payload = ProviderErrorPayload::decode(body);
  if (!payload || !payload->error) return std::nullopt;
  return payload->error->message;
}

}  // namespace

Result<Response> Response::decode(const QByteArray& body) {
  const Result<ProviderModelServices::ListingReply> reply =
      ProviderModelServices::listingReply(body, QStringLiteral("data"));
  if (!reply) return std::unexpected(reply.error());
  Response response;
  for (const QJsonObject& entry : reply->entries) {
    // An entry without an id fails the whole page, while the other two fields may be absent. The
    // id is checked first, so its error is the one reported when several fields are bad.
    const auto id = JsonFields::requiredString(entry, QStringLiteral("id"));
    const auto displayName = JsonFields::optionalString(entry, QStringLiteral("display_name"));
    const auto createdAt = JsonFields::optionalString(entry, QStringLiteral("created_at"));
    if (!id) return std::unexpected(id.error());
    if (!displayName) return std::unexpected(displayName.error());
    if (!createdAt) return std::unexpected(createdAt.error());
    response.data.append({*id, *displayName, *createdAt});
  }
  const auto hasMore = JsonFields::optionalBool(reply->root, QStringLiteral("has_more"));
  const auto lastID = JsonFields::optionalString(reply->root, QStringLiteral("last_id"));
  if (!hasMore) return std::unexpected(hasMore.error());
  if (!lastID) return std::unexpected(lastID.error());
  response.hasMore = *hasMore;
  response.lastID = *lastID;
  return response;
}

// The key and the cancellation pointer are taken by value, so they live in the coroutine across
// its suspensions; `http` is a reference and must outlive the task.
QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey, QPointer<HttpCancellation> cancellation) {
  using namespace ProviderModelServices;
  QList<ProviderModelOption> result;
  ListingCursor cursor;
  // The cap ends the loop even if the provider keeps announcing further pages; what was gathered
  // by then is returned.
  for (int page = 0; page < maxPages; ++page) {
    const std::optional<QUrl> endpoint = ServiceEndpoint::url(Service::anthropic, QStringLiteral("/v1/models"));
    if (!endpoint) co_return std::unexpected(invalidEndpoint(QStringLiteral("Invalid Claude models endpoint")));
    QList<std::pair<QString, QString>> query{{QStringLiteral("limit"), QStringLiteral("100")}};
    if (cursor.next()) query.append({QStringLiteral("after_id"), *cursor.next()});
    HttpRequest request = HttpRequest::get(
        withQuery(*endpoint, query),
        {{"x-api-key", apiKey.toUtf8()}, {"anthropic-version", "2023-06-01"}, {"accept", "application/json"}});
    // Set on each page's request, so a listing of several pages may take longer than this in
    // total.
    request.timeout = std::chrono::seconds(60);

    auto fetching = getSuccess(http, std::move(request), apiKey, cancellation, QStringLiteral("Claude models"),
                               providerErrorMessage);
    const auto response = co_await fetching;
    if (!response) co_return std::unexpected(response.error());
    const Result<Response> decoded = Response::decode(response->body);
    if (!decoded) co_return std::unexpected(unreadable(decoded.error()));
    for (const Model& model : decoded->data) {
      // A model without a display name is shown by its id, and a missing creation date becomes an
      // empty string.
      result.append({model.id, model.displayName.value_or(model.id), model.createdAt.value_or(QString())});
    }
    if (!cursor.advance(decoded->hasMore, decoded->lastID)) break;
  }
  co_return result;
}

}  // namespace ClaudeModelService

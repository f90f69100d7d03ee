/*
 * Fetches the voices and speech models of an ElevenLabs account and turns both into the same kind
 * of option list. Voices come in pages joined by a token, models as a single array, but both go
 * through getWithKey(), a decoder that fails on the first bad entry, and a final sort. Errors from
 * any step end the fetch with no partial list. Labels for voices are composed here from name and
 * category, so the sort works on the text the user sees.
 */
#include "ai/providers/ElevenLabsOptionService.h"

#include "base/JsonFields.h"
#include "platform/net/ServiceEndpoint.h"

#include <QCollator>

#include <algorithm>

namespace ElevenLabsOptionService {

namespace {

// The provider's own message from an error body {"detail": {"message": ...}}, when it has one.
std::optional<QString> detailErrorMessage(const QByteArray& body) {
  // Error bodies may take other shapes, so a failure at any step here only means that no message
  // was found; it does not become an error itself.
  const Result<QJsonObject> object = JsonFields::object(body);
  if (!object) return std::nullopt;
  const auto detail = JsonFields::optionalObject(*object, QStringLiteral("detail"));
  if (!detail || !*detail) return std::nullopt;
  const auto message = JsonFields::optionalString(**detail, QStringLiteral("message"));
  if (!message) return std::nullopt;
  return *message;
}

// GET with the provider's headers; a status outside 200-299 fails with the provider's message.
QCoro::Task<std::expected<HttpResponse, ProviderServiceError>> getWithKey(HttpClient& http, QUrl url, QString apiKey,
                                                                          QPointer<HttpCancellation> cancellation) {
  HttpRequest request = HttpRequest::get(url, {{"xi-api-key", apiKey.toUtf8()}, {"accept", "application/json"}});
  // Applies to one request, so each page of voices gets its own 20 seconds.
  request.timeout = std::chrono::seconds(20);
  auto fetching = ProviderModelServices::getSuccess(http, std::move(request), apiKey, cancellation,
                                                    QStringLiteral("ElevenLabs"), detailErrorMessage);
  auto response = co_await fetching;
  co_return response;
}

// Each white-space separated word upper-case first and lower-case after.
QString capitalisedLabel(const QString& text) {
  // Words are split at white space only and the spacing is kept: "PROFESSIONAL clone" gives
  // "Professional Clone", but "high-quality" gives "High-quality".
  QString result;
  result.reserve(text.size());
  bool wordStart = true;
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane takes two UTF-16 units. They are cut out together,
    // because half a pair has no upper or lower case form.
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    if (character.at(0).isSpace()) {
      result += character;
      wordStart = true;
    } else {
      // Case is changed on a string, not a single QChar, since one character may become several:
      // "ß" in upper case is "SS".
      result += wordStart ? character.toUpper() : character.toLower();
      wordStart = false;
    }
    i += length;
  }
  return result;
}

}  // namespace

Result<VoicesResponse> VoicesResponse::decode(const QByteArray& body) {
  const Result<ProviderModelServices::ListingReply> reply =
      ProviderModelServices::listingReply(body, QStringLiteral("voices"));
  if (!reply) return std::unexpected(reply.error());
  VoicesResponse response;
  for (const QJsonObject& entry : reply->entries) {
    // Only the id is required, because it identifies the voice and stands in for a missing name.
    // Its error is checked first and so is the one reported when several fields are bad.
    const auto id = JsonFields::requiredString(entry, QStringLiteral("voice_id"));
    const auto name = JsonFields::optionalString(entry, QStringLiteral("name"));
    const auto category = JsonFields::optionalString(entry, QStringLiteral("category"));
    if (!id) return std::unexpected(id.error());
    if (!name) return std::unexpected(name.error());
    if (!category) return std::unexpected(category.error());
    response.voices.append({*id, *name, *category});
  }
  // The paging members sit beside the "voices" array, so they are read from the root object. Both
  // may be absent, and fetchVoices() passes them to its cursor as they are.
  const auto hasMore = JsonFields::optionalBool(reply->root, QStringLiteral("has_more"));
  const auto token = JsonFields::optionalString(reply->root, QStringLiteral("next_page_token"));
  if (!hasMore) return std::unexpected(hasMore.error());
  if (!token) return std::unexpected(token.error());
  response.hasMore = *hasMore;
  response.nextPageToken = *token;
  return response;
}

Result<QList<Model>> Model::decodeList(const QByteArray& body) {
  // Unlike the voices reply, this one has no enclosing object and so no place for paging members.
  const Result<QJsonArray> array = JsonFields::array(body);
  if (!array) return std::unexpected(array.error());
  QList<Model> models;
  for (const QJsonValue& element : *array) {
    const Result<QJsonObject> entry = JsonFields::objectElement(element, QStringLiteral("models"));
    if (!entry) return std::unexpected(entry.error());
    const auto id = JsonFields::requiredString(*entry, QStringLiteral("model_id"));
    const auto name = JsonFields::optionalString(*entry, QStringLiteral("name"));
    // Kept optional so that fetchModels() can tell a stated "false" from a missing answer.
    const auto speaks = JsonFields::optionalBool(*entry, QStringLiteral("can_do_text_to_speech"));
    if (!id) return std::unexpected(id.error());
    if (!name) return std::unexpected(name.error());
    if (!speaks) return std::unexpected(speaks.error());
    models.append({*id, *name, *speaks});
  }
  return models;
}

QString voiceDisplayName(const Voice& voice) {
  // A voice named "Narrator" with category " premade " becomes "Narrator · Premade"; without a
  // name its id takes that place.
  const QString base = voice.name.value_or(voice.voiceID);
  const QString category = voice.category.value_or(QString()).trimmed();
  // Tested after trimming, so a category of spaces adds no dangling separator.
  if (category.isEmpty()) return base;
  return base + QStringLiteral(" \u00B7 ") + capitalisedLabel(category);
}

void sortByDisplayName(QList<ProviderModelOption>& options) {
  // The collator follows the default locale, so accented letters sort where the user's language
  // puts them, not by code point.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The stable sort matters because names that differ only in case compare as equal; they keep the
  // order in which the provider listed them.
  std::stable_sort(options.begin(), options.end(),
                   [&collator](const ProviderModelOption& a, const ProviderModelOption& b) {
                     return collator.compare(a.displayName, b.displayName) < 0;
                   });
}

// Each round asks for up to 100 voices and hands the reply's token to the cursor, which decides
// whether another round follows. `http` is held by reference across the suspensions and must
// outlive the task.
QCoro::Task<ProviderListing> fetchVoices(HttpClient& http, QString apiKey, QPointer<HttpCancellation> cancellation) {
  using namespace ProviderModelServices;
  QList<ProviderModelOption> result;
  ListingCursor token;
  // The page cap guarantees an end even if the provider always announces more; the voices gathered
  // by then are still sorted and returned.
  for (int page = 0; page < maxPages; ++page) {
    const std::optional<QUrl> endpoint = ServiceEndpoint::url(Service::elevenLabs, QStringLiteral("/v2/voices"));
    if (!endpoint) co_return std::unexpected(invalidEndpoint(QStringLiteral("Invalid ElevenLabs voices endpoint")));
    QList<std::pair<QString, QString>> query{{QStringLiteral("page_size"), QStringLiteral("100")}};
    // The token is added to the query only when the cursor holds one.
    if (token.next()) query.append({QStringLiteral("next_page_token"), *token.next()});

    auto fetching = getWithKey(http, withQuery(*endpoint, query), apiKey, cancellation);
    const auto response = co_await fetching;
    if (!response) co_return std::unexpected(response.error());
    const Result<VoicesResponse> decoded = VoicesResponse::decode(response->body);
    if (!decoded) co_return std::unexpected(unreadable(decoded.error()));
    // The third member, which the Claude listing fills with the creation date, is left empty for
    // voices.
    for (const Voice& voice : decoded->voices) result.append({voice.voiceID, voiceDisplayName(voice), QString()});
    if (!token.advance(decoded->hasMore, decoded->nextPageToken)) break;
  }
  // Sorting waits for the last page, since sorting page by page would leave the joined list out of
  // order.
  sortByDisplayName(result);
  co_return result;
}

// One request is enough here, so there is no cursor; otherwise the steps and their error handling
// match those of fetchVoices().
QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey, QPointer<HttpCancellation> cancellation) {
  using namespace ProviderModelServices;
  const std::optional<QUrl> endpoint = ServiceEndpoint::url(Service::elevenLabs, QStringLiteral("/v1/models"));
  if (!endpoint) co_return std::unexpected(invalidEndpoint(QStringLiteral("Invalid ElevenLabs models endpoint")));
  auto fetching = getWithKey(http, *endpoint, apiKey, cancellation);
  const auto response = co_await fetching;
  if (!response) co_return std::unexpected(response.error());
  const Result<QList<Model>> decoded = Model::decodeList(response->body);
  if (!decoded) co_return std::unexpected(unreadable(decoded.error()));

  QList<ProviderModelOption> result;
  for (const Model& model : *decoded) {
    // Comparing the optional with false skips only models that say they cannot speak; a model that
    // leaves the flag out is kept. Writing `!model.canDoTextToSpeech` would test for presence
    // instead and turn both cases round.
    if (model.canDoTextToSpeech == false) continue;
    result.append({model.modelID, model.name.value_or(model.modelID), QString()});
  }
  sortByDisplayName(result);
  co_return result;
}

}  // namespace ElevenLabsOptionService

#include "ai/providers/ProviderModelServices.h"

#include "base/JsonFields.h"

namespace {

const QString rejectedKeyText = QStringLiteral("The API key was rejected. Check the key and provider, then try again.");
const QString unreachableText = QStringLiteral("Couldn't reach the provider. Check your connection and try again.");
const QString unreadableText = QStringLiteral("The provider returned an unreadable response. Try again.");

QString messageForDescription(const QString& description) {
  const QString lowered = description.toLower();
  for (const char* word : {"401", "403", "api key"}) {
    if (lowered.contains(QLatin1String(word))) return rejectedKeyText;
  }
  for (const char* word : {"timed out", "offline", "network"}) {
    if (lowered.contains(QLatin1String(word))) return unreachableText;
  }
  return QStringLiteral("Credential check failed: ") + description;
}

bool holdsControlCharacter(const QString& text) {
  for (QChar c : text) {
    if (c.category() == QChar::Other_Control) return true;
  }
  return false;
}

// A provider's own text may quote the key it was sent (an "invalid key sk-…" answer); the text
// goes to status lines, so the key never leaves in it.
QString withoutKey(QString text, const QString& apiKey) {
  const QString key = apiKey.trimmed();
  if (!key.isEmpty()) text.replace(key, QStringLiteral("[API key]"));
  return text;
}

}  // namespace

QString ProviderValidationError::errorDescription() const {
  switch (kind) {
    case Kind::missingKey: {
      const QString article = providerName == QLatin1String("OpenAI") ? QStringLiteral("an") : QStringLiteral("a");
      return QStringLiteral("Enter %1 %2 API key first.").arg(article, providerName);
    }
    case Kind::httpStatus:
      if (status == 401 || status == 403) return rejectedKeyText;
      return QStringLiteral("The provider returned HTTP %1. Try again shortly.").arg(status);
    case Kind::invalidResponse: return unreadableText;
  }
  return unreadableText;
}

QString credentialFailureMessage(const ProviderValidationError& error) { return error.errorDescription(); }

QString credentialFailureMessage(const ProviderServiceError& error) {
  using Kind = ProviderServiceError::Kind;
  switch (error.kind) {
    case Kind::httpStatus:
      // A provider's own wording for a refused key rarely names the status.
      if (error.status == 401 || error.status == 403) return rejectedKeyText;
      break;
    case Kind::transport: return unreachableText;
    case Kind::unreadable: return unreadableText;
    case Kind::invalidKey: return rejectedKeyText;
    case Kind::invalidEndpoint: break;
  }
  return messageForDescription(error.message);
}

QString credentialFailureMessage(const Error& error) { return messageForDescription(error.message); }

namespace ProviderModelServices {

bool ListingCursor::advance(std::optional<bool> hasMore, const std::optional<QString>& cursor) {
  if (hasMore != true || !cursor || used_.contains(*cursor)) return false;
  used_.insert(*cursor);
  next_ = cursor;
  return true;
}

QCoro::Task<std::expected<HttpResponse, ProviderServiceError>> get(HttpClient& http, HttpRequest request,
                                                                   QString apiKey,
                                                                   QPointer<HttpCancellation> cancellation) {
  if (holdsControlCharacter(apiKey)) {
    co_return std::unexpected(ProviderServiceError{ProviderServiceError::Kind::invalidKey, 0,
                                                   QStringLiteral("The API key holds a line break or another "
                                                                  "character that cannot be sent.")});
  }
  auto sending = http.send(std::move(request), cancellation);
  Result<HttpResponse> response = co_await sending;
  if (!response) {
    co_return std::unexpected(
        ProviderServiceError{ProviderServiceError::Kind::transport, 0, withoutKey(response.error().message, apiKey)});
  }
  co_return std::move(*response);
}

QCoro::Task<std::expected<HttpResponse, ProviderServiceError>> getSuccess(
    HttpClient& http, HttpRequest request, QString apiKey, QPointer<HttpCancellation> cancellation, QString what,
    std::optional<QString> (*providerMessage)(const QByteArray&)) {
  auto getting = get(http, std::move(request), apiKey, cancellation);
  auto response = co_await getting;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) {
    const std::optional<QString> message = providerMessage ? providerMessage(response->body) : std::nullopt;
    co_return std::unexpected(httpFailure(
        response->status, message ? withoutKey(*message, apiKey)
                                  : QStringLiteral("%1 HTTP %2").arg(what, QString::number(response->status))));
  }
  co_return std::move(*response);
}

QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>>& items) {
  QString query;
  for (const auto& [name, value] : items) {
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
             QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  url.setQuery(query, QUrl::StrictMode);
  return url;
}

Result<ListingReply> listingReply(const QByteArray& body, const QString& key) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  const Result<QJsonArray> array = JsonFields::requiredArray(*root, key);
  if (!array) return std::unexpected(array.error());
  ListingReply reply{*root, {}};
  reply.entries.reserve(array->size());
  for (const QJsonValue& element : *array) {
    const Result<QJsonObject> entry = JsonFields::objectElement(element, key);
    if (!entry) return std::unexpected(entry.error());
    reply.entries.append(*entry);
  }
  return reply;
}

ProviderServiceError httpFailure(int status, const QString& message) {
  return {ProviderServiceError::Kind::httpStatus, status, message};
}

ProviderServiceError unreadable(const Error& decodingError) {
  return {ProviderServiceError::Kind::unreadable, 0, decodingError.message};
}

ProviderServiceError invalidEndpoint(const QString& message) {
  return {ProviderServiceError::Kind::invalidEndpoint, -1, message};
}

}  // namespace ProviderModelServices

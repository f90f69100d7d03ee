#pragma once

// What the four model and voice listings share: their error, the credential-check error and the
// one sentence the status line shows for either. The listings themselves hold no state and never
// store the key, cache a list or report anything: the caller does.

#include "ai/providers/ProviderModelOption.h"
#include "base/Error.h"
#include "platform/net/HttpClient.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

// Why a listing failed. `message` is the readable description the settings window shows after
// its own prefix; it never holds the key or the address.
struct ProviderServiceError {
  enum class Kind {
    httpStatus,       // the provider answered outside 200-299; `status` holds the status
    unreadable,       // a successful answer whose body is not the expected record
    transport,        // no HTTP answer: no connection, time-out, cancellation, not HTTP at all
    invalidKey,       // a key that cannot travel in a header (a line break, a control character)
    invalidEndpoint,  // the provider's address cannot be formed (an unusable base-URL override)
  };
  Kind kind = Kind::transport;
  int status = 0;
  QString message;

  bool operator==(const ProviderServiceError&) const = default;
};

using ProviderListing = std::expected<QList<ProviderModelOption>, ProviderServiceError>;

// The errors of the settings window's own credential check.
struct ProviderValidationError {
  enum class Kind { missingKey, httpStatus, invalidResponse };
  Kind kind = Kind::invalidResponse;
  QString providerName;  // missingKey: "Claude", "OpenAI" or "Gemini"
  int status = 0;        // httpStatus

  static ProviderValidationError missingKey(const QString& providerName) { return {Kind::missingKey, providerName, 0}; }
  static ProviderValidationError httpStatus(int status) { return {Kind::httpStatus, QString(), status}; }
  static ProviderValidationError invalidResponse() { return {Kind::invalidResponse, QString(), 0}; }

  QString errorDescription() const;
  bool operator==(const ProviderValidationError&) const = default;
};

// The status-line sentence for a failed credential check. Never fails.
QString credentialFailureMessage(const ProviderValidationError& error);
// A listing's failure: a 401 or 403 is a rejected key and a missing answer a connection problem,
// whatever the provider wrote; otherwise the description decides as for any other error.
QString credentialFailureMessage(const ProviderServiceError& error);
// Any other failure, by its description.
QString credentialFailureMessage(const Error& error);

namespace ProviderModelServices {

// Paged listings stop after this many pages even when the provider says there are more.
inline constexpr int maxPages = 50;

// Where a paged listing goes on from: the cursor of the next page, once the provider has given one.
class ListingCursor {
 public:
  const std::optional<QString>& next() const { return next_; }
  // Takes the cursor of the page after the one just read; false when there is none, or when it
  // was handed out before (a provider that repeats a cursor would otherwise be asked forever).
  bool advance(std::optional<bool> hasMore, const std::optional<QString>& cursor);

 private:
  std::optional<QString> next_;
  QSet<QString> used_;
};

// Sends one listing GET. Every HTTP status is an answer; only a missing answer or a key that
// cannot be sent is a failure.
QCoro::Task<std::expected<HttpResponse, ProviderServiceError>> get(HttpClient& http, HttpRequest request,
                                                                   QString apiKey,
                                                                   QPointer<HttpCancellation> cancellation);

// get(), where an answer outside 200-299 is a failure too: its message is the provider's own
// when `providerMessage` finds one in the body, else "<what> HTTP <status>".
QCoro::Task<std::expected<HttpResponse, ProviderServiceError>> getSuccess(
    HttpClient& http, HttpRequest request, QString apiKey, QPointer<HttpCancellation> cancellation, QString what,
    std::optional<QString> (*providerMessage)(const QByteArray&) = nullptr);

// `url` with these query items in this order, each value percent-encoded as one item.
QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>>& items);

// A listing reply read as far as its entries: the body, which must be a JSON object, and its member
// `key`, an array whose every element must be an object.
struct ListingReply {
  QJsonObject root;
  QList<QJsonObject> entries;
};
Result<ListingReply> listingReply(const QByteArray& body, const QString& key);

ProviderServiceError httpFailure(int status, const QString& message);
ProviderServiceError unreadable(const Error& decodingError);
ProviderServiceError invalidEndpoint(const QString& message);

}  // namespace ProviderModelServices

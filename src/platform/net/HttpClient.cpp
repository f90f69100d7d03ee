#include "platform/net/HttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <QScopeGuard>

#include <memory>

namespace {

bool isTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A header that could split the request or smuggle another header is refused outright.
bool isSafeHeader(const QByteArray& name, const QByteArray& value) {
  if (name.isEmpty()) return false;
  for (char c : name) {
    if (!isTokenCharacter(c)) return false;
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

QString transportFailure(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("Couldn't find the server. Check the network connection.");
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("The server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("The server closed the connection before answering.");
    case QNetworkReply::TimeoutError: return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("A secure connection to the server couldn't be made.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return QStringLiteral("The network is unavailable.");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return QStringLiteral("The server redirected the request elsewhere.");
    default: return QStringLiteral("The network request failed.");
  }
}

}  // namespace

HttpRequest HttpRequest::get(const QUrl& url, HttpHeaders headers) {
  HttpRequest request;
  request.url = url;
  request.headers = std::move(headers);
  return request;
}

HttpRequest HttpRequest::postJson(const QUrl& url, QByteArray body, HttpHeaders headers) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = std::move(body);
  request.headers = std::move(headers);
  request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
  return request;
}

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

void HttpClient::cancelAll() {
  cancelledAll_ = true;
  emit cancellingAll();
}

void HttpCancellation::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelled();
}

HttpClient::HttpClient(Clock* clock, QObject* parent) : QObject(parent), clock_(clock) {
  // Keys travel in headers: never follow a redirect to another origin with them.
  manager_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QCoro::Task<Result<HttpResponse>> HttpClient::send(HttpRequest request, QPointer<HttpCancellation> cancellation) {
  const QString scheme = request.url.scheme().toLower();
  if (!request.url.isValid() || request.url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    co_return fail(QStringLiteral("The request address is not a valid web address."));
  }
  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              request.redirects == HttpRequest::Redirects::acrossOrigins
                                  ? QNetworkRequest::NoLessSafeRedirectPolicy
                                  : QNetworkRequest::SameOriginRedirectPolicy);
  for (const auto& [name, value] : request.headers) {
    if (!isSafeHeader(name, value))
      co_return fail(QStringLiteral("A request header holds a line break or is malformed."));
    networkRequest.setRawHeader(name, value);
  }
  if ((cancellation && cancellation->isCancelled()) || cancelledAll_) {
    co_return fail(QStringLiteral("The request was cancelled."));
  }

  QNetworkReply* raw = manager_.sendCustomRequest(networkRequest, request.method, request.body);
  // The manager deletes the replies it still holds as the client goes: one gone is not touched.
  const QPointer<QNetworkReply> reply(raw);
  const auto release = qScopeGuard([reply] {
    if (reply) reply->deleteLater();
  });

  // The guard ends with this frame, or with the client when the frame has not ended by then (a
  // cancelled request ends on a later turn, and its client may be gone before that): so no timer
  // or cancellation can fire into a finished request or a reply the manager has deleted.
  bool timedOut = false;
  bool cancelled = false;
  const QPointer<QObject> guard = new QObject(this);
  const auto dropGuard = qScopeGuard([guard] { delete guard.data(); });
  Clock& clock = clock_ ? *clock_ : Clock::shared();
  clock.schedule(request.timeout, guard, [&timedOut, raw] {
    if (raw->isFinished()) return;
    timedOut = true;
    raw->abort();
  });
  if (cancellation) {
    QObject::connect(cancellation, &HttpCancellation::cancelled, guard, [&cancelled, raw] {
      if (raw->isFinished()) return;
      cancelled = true;
      raw->abort();
    });
  }

  QObject::connect(this, &HttpClient::cancellingAll, guard, [&cancelled, raw] {
    if (raw->isFinished()) return;
    cancelled = true;
    raw->abort();
  });

  auto watched = qCoro(raw);
  auto finished = watched.waitForFinished();
  co_await finished;

  if (timedOut) co_return fail(QStringLiteral("The request timed out."));
  if (cancelled || !reply) co_return fail(QStringLiteral("The request was cancelled."));
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) co_return fail(transportFailure(raw->error()));

  HttpResponse response;
  response.status = status.toInt();
  response.body = raw->readAll();
  for (const auto& pair : raw->rawHeaderPairs()) response.headers.append(pair);
  co_return response;
}

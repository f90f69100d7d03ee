#pragma once

#include "base/Clock.h"
#include "base/Error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP exchange to make: no streaming, no retry.
struct HttpRequest {
  // Which redirects are followed. Keys travel in headers, so by default a redirect is followed
  // only within the request's own origin. A download that carries no key (a shared sheet's
  // export, a linked PDF) may follow one to another origin, but never from https down to http.
  enum class Redirects { sameOrigin, acrossOrigins };

  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  Redirects redirects = Redirects::sameOrigin;

  static HttpRequest get(const QUrl& url, HttpHeaders headers = {});
  // A POST whose body is JSON; "Content-Type: application/json" is added.
  static HttpRequest postJson(const QUrl& url, QByteArray body, HttpHeaders headers = {});
};

// What the server answered, whatever the status.
struct HttpResponse {
  int status = 0;
  QByteArray body;
  HttpHeaders headers;

  bool isSuccess() const { return status >= 200 && status <= 299; }
  // The first header of that name (case-insensitive), or empty.
  QByteArray header(const QByteArray& name) const;
};

// Lets the owner of a request stop it; the request then fails with "The request was cancelled.".
class HttpCancellation : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void cancel();
  bool isCancelled() const { return cancelled_; }

 signals:
  void cancelled();

 private:
  bool cancelled_ = false;
};

// The one way the application speaks HTTP. A request fails only when no HTTP answer came (no
// connection, time-out, cancellation, a malformed request); any status is a response. Error
// texts never carry the URL, a header or a key. Main thread; the client must outlive its
// requests.
class HttpClient : public QObject {
  Q_OBJECT
 public:
  // Time-outs run on `clock`; without one, on the shared clock of the moment a request starts.
  explicit HttpClient(Clock* clock = nullptr, QObject* parent = nullptr);

  QCoro::Task<Result<HttpResponse>> send(HttpRequest request, QPointer<HttpCancellation> cancellation = {});

  // Ends every request still out as cancelled, at once, so that their callers finish while they
  // and this client still exist: for an owner about to go. Later requests fail as cancelled.
  void cancelAll();

 signals:
  void cancellingAll();

 private:
  bool cancelledAll_ = false;
  Clock* clock_;
  QNetworkAccessManager manager_;
};

#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

// One request as the fake server received it.
struct RecordedRequest {
  QByteArray method;
  QString target;  // path and query exactly as sent, still percent-encoded
  QString path;    // decoded path
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// What the fake server answers to one request.
struct ScriptedReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<std::pair<QByteArray, QByteArray>> headers;
  // Kept back until release() is called, for time-out and cancellation tests (no real waiting).
  bool held = false;

  static ScriptedReply json(int status, const QByteArray& body) { return {status, body}; }
};

// A loopback HTTP server for client tests: it records every request and answers from a script.
// Replies queued for a path are used first, in order; then replies queued for any path; when
// both are empty it answers 599 with the body "no scripted reply". Runs on its own threads;
// every member is safe to call from the test.
class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // http://127.0.0.1:<port>
  QUrl baseUrl() const;

  void enqueue(ScriptedReply reply);
  void enqueue(const QString& path, ScriptedReply reply);

  QList<RecordedRequest> requests() const;
  int requestCount() const;
  // Lets every held reply go, now and from now on.
  void release();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

#pragma once

#include "ai/LocalModel.h"
#include "base/Clock.h"
#include "platform/net/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// The on-device model of this platform: a language model served on this computer by a local
// model server (Ollama, llama.cpp's llama-server) through its OpenAI-compatible chat endpoint.
// Only a loopback address is ever spoken to and no key is sent, so nothing leaves the computer.
//
// Whether the server can answer is known from a probe (its model list, `/v1/models`, or Ollama's
// own `/api/tags`) whose result is kept here: `unavailableReason()` reads it and never waits. The
// probe and every reply are requests of the HTTP client, whose network work runs on Qt's own
// thread, so nothing here waits on the main thread. Main thread only.
class LocalServerModel final : public QObject, public LocalModel {
  Q_OBJECT
 public:
  // What the last look at the server found.
  struct Probe {
    enum class State { unknown, ready, failed };
    State state = State::unknown;
    QString model;       // ready: the model replies come from
    QStringList models;  // what the server lists
    QString failure;     // failed: the sentence that says why nothing can answer
    bool operator==(const Probe&) const = default;
  };

  // The model list is small: a server that has not sent it by then is taken for none.
  static constexpr std::chrono::seconds probeTimeout{5};
  // A slow processor running a small model takes a minute or two over a long answer.
  static constexpr std::chrono::minutes replyTimeout{5};
  // A failure older than this is not believed: the next call asks the server again, so a server
  // started after the failure is used at once.
  static constexpr std::chrono::seconds failureLifetime{15};
  // Settings typed into the card settle this long before the server is probed with them.
  static constexpr std::chrono::milliseconds settleDelay{500};

  explicit LocalServerModel(QObject* parent = nullptr);
  ~LocalServerModel() override;

  // The model of this computer, the one `LocalModel::system()` returns.
  static LocalServerModel& system();

  // Where requests go: the given client while it lives, else one of the model's own. Not owned.
  void setHttpClient(HttpClient* http);

  // Where the server is (empty: the default address) and which model answers (empty: the first
  // the server lists). A change forgets the last probe and, while the server is watched, probes
  // again once the settings have settled; the same settings again do nothing.
  void configure(const QString& address, const QString& model);
  // The same, forgetting the last probe even when nothing changed, and (watched) probing after
  // `delay`: for an application that starts.
  void restart(const QString& address, const QString& model, Clock::Duration delay);

  // Something that shows or depends on the server's state (the on-device provider chosen, its
  // card on screen) watches it: while one does, a start and a settings change are followed by a
  // probe, and so is a watch that begins with nothing known. Unwatched, the server is first
  // looked at when a feature asks it something. A watch ends with its watcher at the latest.
  void setWatchedBy(const QObject* watcher, bool watching);
  bool isWatched() const { return !watchers_.isEmpty(); }
  const QString& address() const { return address_; }
  const QString& modelName() const { return modelName_; }

  // Looks at the server now; a probe still out for older settings or an earlier press is dropped.
  void probe();
  const Probe& lastProbe() const { return probe_; }
  bool isChecking() const { return checking_; }
  // What the card shows: "Local server ready · llama3.2:3b", the failure, or while the first look
  // is under way "Checking 127.0.0.1:11434…".
  QString probeText() const;

  // None when a call may be made; the refusal of an address that is not on this computer, or the
  // failure a probe or a call found in the last `failureLifetime`.
  std::optional<QString> unavailableReason() const override;
  // One non-streaming chat request: `instructions` as the system message (left out when empty),
  // `prompt` as the user message. Fails with one sentence.
  QCoro::Task<Result<QString>> respond(QString instructions, QString prompt,
                                       QPointer<HttpCancellation> cancellation = {}) override;

  // Ends every request still out, as cancelled.
  void cancelAll();
  // For the owner of the HTTP client about to go: its client is let go, the probe scheduled for
  // later is dropped and every request still out is cancelled.
  void detach();

  // The server's base URL from an address typed by the user ("127.0.0.1:8080" means http; a
  // trailing "/v1" is the API's, not the server's); or the sentence that refuses it. Only
  // 127.0.0.0/8, ::1 and localhost are taken, without a user name or password.
  static Result<QUrl> serverUrl(const QString& address);
  // "127.0.0.1:11434", "[::1]:8080": how sentences name the server.
  static QString hostText(const QUrl& base);
  // The names in a model list: `data[].id` (OpenAI-compatible) or `models[].name` (Ollama).
  static Result<QStringList> listedModels(const QByteArray& body);
  // The model a reply is asked of: `wanted` when the server lists it (Ollama's ":latest" may be
  // left out), else, with none wanted, the first listed that is not an embedding model.
  static Result<QString> chosenModel(const QStringList& listed, const QString& wanted, const QString& host);
  // The text of a chat completion, a leading reasoning block (<think>…</think>) left out.
  static Result<QString> replyText(const QByteArray& body);
  // The server's own error text: `error.message` or `error` when it is a text.
  static std::optional<QString> serverError(const QByteArray& body);

 signals:
  // The probe's result or its checking changed, or the settings did.
  void probeChanged();
  void cancellingAll();

 private:
  struct Exchange {
    std::optional<Result<HttpResponse>> response;
    bool timedOut = false;
    bool cancelled = false;
  };

  HttpClient& http();
  QCoro::Task<Exchange> exchange(HttpRequest request, Clock::Duration timeout, QPointer<HttpCancellation> cancellation);
  // What the server lists and the model it would answer with.
  QCoro::Task<Probe> look(QUrl base, QString wanted, QPointer<HttpCancellation> cancellation);
  QCoro::Task<> runProbe(quint64 ticket, QUrl base, QString wanted);
  // Keeps what a probe or a call found, unless the settings changed since it started.
  void record(quint64 generation, const Probe& found);
  void setChecking(bool checking);
  // A probe after `delay`, unless by then one is out or its result known (watched only).
  void scheduleProbe(Clock::Duration delay);

  QPointer<HttpClient> http_;
  HttpClient* ownHttp_ = nullptr;  // made on first use, a child of the application
  QString address_;
  QString modelName_;
  // Counts settings changes; a result found under older settings is dropped.
  quint64 generation_ = 0;
  // Counts probes; only the newest one's result is kept.
  quint64 probeTicket_ = 0;
  Probe probe_;
  Clock::TimePoint failedAt_{};
  std::unique_ptr<QObject> scheduledProbe_;
  QList<const QObject*> watchers_;
  bool checking_ = false;
};

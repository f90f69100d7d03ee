#include "ai/LocalServerModel.h"

#include "ai/ToolSchema.h"
#include "base/JsonFields.h"
#include "persistence/SettingsStore.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

using namespace std::chrono_literals;
using State = LocalServerModel::Probe::State;

constexpr qsizetype longestServerErrorText = 300;

QString noServerSentence(const QString& host) { return QStringLiteral("No local model server answers at ") + host; }

QString noModelSentence(const QString& model) { return QStringLiteral("The local server has no model named ") + model; }

QString cancelledSentence() { return QStringLiteral("The request was cancelled."); }

bool isLoopbackServerHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QUrl serverEndpoint(const QUrl& base, const QString& path) {
  QUrl url = base;
  url.setPath(base.path() + path);
  return url;
}

}  // namespace

LocalServerModel::LocalServerModel(QObject* parent)
    : QObject(parent), address_(SettingsStore::defaultLocalModelAddress) {}

LocalServerModel::~LocalServerModel() { delete ownHttp_; }

LocalServerModel& LocalServerModel::system() {
  static LocalServerModel model;
  return model;
}

void LocalServerModel::setHttpClient(HttpClient* http) { http_ = http; }

HttpClient& LocalServerModel::http() {
  if (http_) return *http_;
  if (!ownHttp_) {
    // A child of the application, so that it goes while Qt is still there; the model outlives it.
    ownHttp_ = new HttpClient(nullptr, QCoreApplication::instance());
    QObject::connect(ownHttp_, &QObject::destroyed, this, [this] { ownHttp_ = nullptr; });
  }
  return *ownHttp_;
}

void LocalServerModel::configure(const QString& address, const QString& model) {
  if (address.trimmed() == address_ && model.trimmed() == modelName_) return;
  restart(address, model, settleDelay);
}

void LocalServerModel::restart(const QString& address, const QString& model, Clock::Duration delay) {
  const QString trimmed = address.trimmed();
  address_ = trimmed.isEmpty() ? SettingsStore::defaultLocalModelAddress : trimmed;
  modelName_ = model.trimmed();
  ++generation_;
  ++probeTicket_;
  probe_ = Probe{};
  checking_ = false;
  emit probeChanged();
  scheduleProbe(delay);
}

void LocalServerModel::scheduleProbe(Clock::Duration delay) {
  if (!isWatched()) {
    scheduledProbe_.reset();
    return;
  }
  // The probe waits on an object of its own, so that an owner going can drop it.
  scheduledProbe_ = std::make_unique<QObject>();
  Clock::shared().schedule(delay, scheduledProbe_.get(), [this, generation = generation_] {
    if (generation == generation_ && isWatched() && probe_.state == State::unknown && !checking_) probe();
  });
}

void LocalServerModel::setWatchedBy(const QObject* watcher, bool watching) {
  if (!watcher || watchers_.contains(watcher) == watching) return;
  if (!watching) {
    watchers_.removeOne(watcher);
    disconnect(watcher, &QObject::destroyed, this, nullptr);
    return;
  }
  watchers_.append(watcher);
  connect(watcher, &QObject::destroyed, this, [this, watcher] { watchers_.removeOne(watcher); });
  if (watchers_.size() == 1 && probe_.state == State::unknown && !checking_) scheduleProbe(settleDelay);
}

void LocalServerModel::detach() {
  scheduledProbe_.reset();
  http_ = nullptr;
  cancelAll();
}

void LocalServerModel::probe() {
  const quint64 ticket = ++probeTicket_;
  const Result<QUrl> base = serverUrl(address_);
  if (!base) {
    record(generation_, Probe{State::failed, QString(), QStringList(), base.error().message});
    setChecking(false);
    return;
  }
  setChecking(true);
  // Not kept: it ends on its own, and a newer probe or settings change outdates its result.
  QCoro::Task<> running = runProbe(ticket, *base, modelName_);
}

QCoro::Task<> LocalServerModel::runProbe(quint64 ticket, QUrl base, QString wanted) {
  const QPointer<LocalServerModel> self(this);
  const quint64 generation = generation_;
  QCoro::Task<Probe> looking = look(base, wanted, {});
  const Probe found = co_await looking;
  if (!self || ticket != probeTicket_) co_return;
  record(generation, found);
  setChecking(false);
}

void LocalServerModel::setChecking(bool checking) {
  if (checking_ == checking) return;
  checking_ = checking;
  emit probeChanged();
}

void LocalServerModel::record(quint64 generation, const Probe& found) {
  if (generation != generation_) return;
  if (found.state == State::failed) failedAt_ = Clock::shared().now();
  if (probe_ == found) return;
  probe_ = found;
  emit probeChanged();
}

QString LocalServerModel::probeText() const {
  switch (probe_.state) {
    case State::ready: return QStringLiteral("Local server ready \u00B7 ") + probe_.model;
    case State::failed: return probe_.failure;
    case State::unknown: break;
  }
  if (!checking_) return QString();
  const Result<QUrl> base = serverUrl(address_);
  return base ? QStringLiteral("Checking ") + hostText(*base) + QStringLiteral("\u2026") : base.error().message;
}

std::optional<QString> LocalServerModel::unavailableReason() const {
  const Result<QUrl> base = serverUrl(address_);
  if (!base) return base.error().message;
  if (probe_.state == State::failed && Clock::shared().now() - failedAt_ < failureLifetime) return probe_.failure;
  return std::nullopt;
}

void LocalServerModel::cancelAll() { emit cancellingAll(); }

QCoro::Task<LocalServerModel::Exchange> LocalServerModel::exchange(HttpRequest request, Clock::Duration timeout,
                                                                   QPointer<HttpCancellation> cancellation) {
  // The time-out and every way of cancelling end the request through one token of this frame, so
  // the outcome says which it was; the client's own time-out stays behind it as a backstop.
  Exchange outcome;
  HttpCancellation token;
  HttpClient& client = http();
  // Ends with this frame, or with the client if that goes first (as the client's own guards do).
  const QPointer<QObject> guard = new QObject(&client);
  const auto dropGuard = qScopeGuard([guard] { delete guard.data(); });
  Clock::shared().schedule(timeout, guard, [&outcome, &token] {
    outcome.timedOut = true;
    token.cancel();
  });
  const auto cancel = [&outcome, &token] {
    outcome.cancelled = true;
    token.cancel();
  };
  if (cancellation) {
    if (cancellation->isCancelled()) cancel();
    QObject::connect(cancellation, &HttpCancellation::cancelled, guard, cancel);
  }
  QObject::connect(this, &LocalServerModel::cancellingAll, guard, cancel);
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout) + 10s;
  QCoro::Task<Result<HttpResponse>> sending = client.send(std::move(request), QPointer<HttpCancellation>(&token));
  Result<HttpResponse> response = co_await sending;
  // A client that ended everything (its owner going) cancelled this request too.
  if (!response && !outcome.timedOut && response.error().message == cancelledSentence()) outcome.cancelled = true;
  outcome.response = std::move(response);
  co_return outcome;
}

QCoro::Task<LocalServerModel::Probe> LocalServerModel::look(QUrl base, QString wanted,
                                                            QPointer<HttpCancellation> cancellation) {
  const QPointer<LocalServerModel> self(this);
  const QString host = hostText(base);
  Probe found{State::failed, QString(), QStringList(), QString()};
  std::optional<QStringList> listed;
  // The OpenAI-compatible list first; Ollama before 0.2 has only its own.
  const QStringList paths = {QStringLiteral("/v1/models"), QStringLiteral("/api/tags")};
  for (const QString& path : paths) {
    if (!self) {
      found.failure = cancelledSentence();
      co_return found;
    }
    QCoro::Task<Exchange> asking = exchange(HttpRequest::get(serverEndpoint(base, path)), probeTimeout, cancellation);
    const Exchange answer = co_await asking;
    if (answer.cancelled) {
      found.failure = cancelledSentence();
      co_return found;
    }
    if (answer.timedOut || !answer.response || !*answer.response) {
      found.failure = noServerSentence(host);
      co_return found;
    }
    const HttpResponse& response = **answer.response;
    if (!response.isSuccess()) continue;
    if (Result<QStringList> names = listedModels(response.body)) {
      listed = *names;
      break;
    }
  }
  if (!listed) {
    found.failure = QStringLiteral("The server at %1 does not answer as a local model server").arg(host);
    co_return found;
  }
  found.models = *listed;
  const Result<QString> chosen = chosenModel(*listed, wanted, host);
  if (!chosen) {
    found.failure = chosen.error().message;
    co_return found;
  }
  found.state = State::ready;
  found.model = *chosen;
  co_return found;
}

QCoro::Task<Result<QString>> LocalServerModel::respond(QString instructions, QString prompt,
                                                       QPointer<HttpCancellation> cancellation) {
  const QPointer<LocalServerModel> self(this);
  const quint64 generation = generation_;
  const Result<QUrl> base = serverUrl(address_);
  if (!base) co_return std::unexpected(base.error());
  const QString host = hostText(*base);

  QString model = modelName_;
  QStringList listed = probe_.models;
  if (model.isEmpty() && probe_.state == State::ready) model = probe_.model;
  if (model.isEmpty()) {
    // No model named and none known yet: the server's list says which.
    QCoro::Task<Probe> looking = look(*base, QString(), cancellation);
    const Probe found = co_await looking;
    if (!self) co_return fail(cancelledSentence());
    if (found.failure != cancelledSentence()) record(generation, found);
    if (found.state != State::ready) co_return fail(found.failure);
    model = found.model;
    listed = found.models;
  }

  QJsonArray messages;
  if (!instructions.trimmed().isEmpty()) {
    messages.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), instructions}});
  }
  messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}});
  const QJsonObject body{
      {QStringLiteral("model"), model}, {QStringLiteral("messages"), messages}, {QStringLiteral("stream"), false}};
  QCoro::Task<Exchange> asking =
      exchange(HttpRequest::postJson(serverEndpoint(*base, QStringLiteral("/v1/chat/completions")), compactJson(body)),
               replyTimeout, cancellation);
  const Exchange answer = co_await asking;
  if (!self || answer.cancelled) co_return fail(cancelledSentence());
  if (answer.timedOut) {
    co_return fail(QStringLiteral("The local model server at %1 gave no answer within %2 minutes")
                       .arg(host)
                       .arg(std::chrono::duration_cast<std::chrono::minutes>(replyTimeout).count()));
  }
  if (!answer.response || !*answer.response) {
    record(generation, Probe{State::failed, QString(), QStringList(), noServerSentence(host)});
    co_return fail(noServerSentence(host));
  }
  const HttpResponse& response = **answer.response;
  if (!response.isSuccess()) {
    const std::optional<QString> said = serverError(response.body);
    // A missing model is a 404 that talks about the model (Ollama), or one with nothing to say.
    if (response.status == 404 && (!said || said->contains(QLatin1String("model"), Qt::CaseInsensitive))) {
      record(generation, Probe{State::failed, QString(), listed, noModelSentence(model)});
      co_return fail(noModelSentence(model));
    }
    if (said) co_return fail(*said);
    co_return fail(QStringLiteral("The local model server answered with HTTP status %1").arg(response.status));
  }
  const Result<QString> text = replyText(response.body);
  if (!text) co_return std::unexpected(text.error());
  record(generation, Probe{State::ready, model, listed, QString()});
  co_return *text;
}

Result<QUrl> LocalServerModel::serverUrl(const QString& address) {
  QString text = address.trimmed();
  if (text.isEmpty()) text = SettingsStore::defaultLocalModelAddress;
  if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("http://"));
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return fail(QStringLiteral("\u201C%1\u201D is not the address of a local model server, such as %2")
                    .arg(address.trimmed(), SettingsStore::defaultLocalModelAddress));
  }
  // The card promises that nothing leaves the device.
  if (!isLoopbackServerHost(url.host())) {
    return fail(QStringLiteral("The on-device model only talks to a server on this computer (127.0.0.1, ::1 or "
                               "localhost), not to %1")
                    .arg(url.host()));
  }
  if (!url.userInfo().isEmpty()) {
    return fail(QStringLiteral("The local model server\u2019s address must not hold a user name or password"));
  }
  QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
  QString path = base.path();
  if (path.endsWith(QLatin1String("/v1"))) path.chop(3);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  base.setPath(path);
  return base;
}

QString LocalServerModel::hostText(const QUrl& base) {
  const QString host = base.host().contains(QLatin1Char(':')) ? u'[' + base.host() + u']' : base.host();
  const int port = base.port(base.scheme().toLower() == QLatin1String("https") ? 443 : 80);
  return host + u':' + QString::number(port);
}

Result<QStringList> LocalServerModel::listedModels(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  const auto names = [](const QJsonArray& entries, const QString& key) {
    QStringList result;
    for (const QJsonValue& entry : entries) {
      const QString name = entry.toObject().value(key).toString().trimmed();
      if (!name.isEmpty() && !result.contains(name)) result.append(name);
    }
    return result;
  };
  if (root->value(QStringLiteral("data")).isArray()) {
    return names(root->value(QStringLiteral("data")).toArray(), QStringLiteral("id"));
  }
  if (root->value(QStringLiteral("models")).isArray()) {
    return names(root->value(QStringLiteral("models")).toArray(), QStringLiteral("name"));
  }
  return fail(QStringLiteral("The reply is not a list of models."));
}

Result<QString> LocalServerModel::chosenModel(const QStringList& listed, const QString& wanted, const QString& host) {
  const QString name = wanted.trimmed();
  if (!name.isEmpty()) {
    // Ollama takes "llama3.2" for "llama3.2:latest".
    if (listed.contains(name) || (!name.contains(u':') && listed.contains(name + QStringLiteral(":latest")))) {
      return name;
    }
    return fail(noModelSentence(name));
  }
  if (listed.isEmpty()) {
    return fail(QStringLiteral("The local server at %1 has no model yet: pull one first, for example with "
                               "\u201Collama pull llama3.2:3b\u201D")
                    .arg(host));
  }
  for (const QString& model : listed) {
    if (!model.contains(QLatin1String("embed"), Qt::CaseInsensitive)) return model;
  }
  return listed.first();
}

Result<QString> LocalServerModel::replyText(const QByteArray& body) {
  const QString unreadable = QStringLiteral("The local model server sent a reply that could not be read");
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return fail(unreadable);
  const QJsonArray choices = root->value(QStringLiteral("choices")).toArray();
  if (choices.isEmpty() || !choices.first().isObject()) return fail(unreadable);
  const QJsonValue message = choices.first().toObject().value(QStringLiteral("message"));
  if (!message.isObject()) return fail(unreadable);
  const QJsonValue content = message.toObject().value(QStringLiteral("content"));
  if (!content.isString() && !content.isNull() && !content.isUndefined()) return fail(unreadable);
  QString text = content.toString().trimmed();
  // Reasoning models put their thinking first; only the answer after it is the reply.
  static const QRegularExpression thinking(QStringLiteral("^<think>.*?</think>"),
                                           QRegularExpression::DotMatchesEverythingOption);
  text.remove(thinking);
  return text.trimmed();
}

std::optional<QString> LocalServerModel::serverError(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::nullopt;
  const QJsonValue error = root->value(QStringLiteral("error"));
  QString text = error.isString() ? error.toString() : error.toObject().value(QStringLiteral("message")).toString();
  text = text.simplified();
  if (text.isEmpty()) return std::nullopt;
  if (text.size() > longestServerErrorText) text = text.left(longestServerErrorText - 1) + QStringLiteral("\u2026");
  return text;
}

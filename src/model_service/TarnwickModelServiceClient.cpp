/*
 * Turns each public operation into a ModelServiceRequest and passes it to send, which tries one
 * exchange and, after a retryable error, goes through ensureLaunched, runLaunch and launchService
 * before a second and last exchange. Only the readiness pings of prepareService and launchService
 * skip send. launchTask_ holds the launch in progress and serviceProcess_ the child process; no
 * lock guards either, so the coroutines must stay on the object's own thread. The object may be
 * destroyed during an await, so a coroutine that uses members afterwards first tests a QPointer to
 * itself.
 */
#include "model_service/TarnwickModelServiceClient.h"

#include "base/Clock.h"
#include "base/PerformanceSwitch.h"
#include "base/ProgramFiles.h"
#include "model_service/BlockingWork.h"
#include "model_service/ModelServiceExchange.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Operation = ModelServiceRequest::Operation;

namespace {
// Readiness pauses add up to 50 × 100 ms = 5 s, on top of the time the pings themselves take.
constexpr int readinessPings = 50;
constexpr auto readinessPause = 100ms;

// The lambda copies the request and payload, so the blocking work never reads the caller's data,
// and a caller can send the same values a second time.
QCoro::Task<ClientResult<ModelServiceResponse>> exchange(ModelServiceRequest request, QByteArray payload = {}) {
  auto work = BlockingWork::run([request, payload] { return performExchange(request, payload); });
  co_return co_await work;
}

// Keeps the error and drops the response, for operations whose callers only need to know whether
// they succeeded.
ClientResult<void> withoutValue(const ClientResult<ModelServiceResponse>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// The answer of a coroutine that resumes to find its client destroyed; from there on it must not
// touch a member.
std::unexpected<ClientError> clientGone() {
  return clientFailure(QStringLiteral("The model service client was closed"), false);
}

// "1.0", "1.25", "1.05": the shortest form that reads back as the same float, with a fraction.
QString speedText(float speed) {
  // to_chars writes no terminating zero, so the length comes from the end pointer. 32 bytes hold
  // the shortest form of every float.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, speed).ptr;
  QString text = QString::fromLatin1(buffer, end - buffer);
  // 1.0f is written as "1" and becomes "1.0", while 1.25f already has its point. The 'e' test
  // leaves exponents alone, and the 'n' test does the same for "nan" and "inf".
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))) {
    text += QStringLiteral(".0");
  }
  return text;
}

ModelServiceRequest sessionRequest(Operation operation, const QUuid& sessionID) {
  ModelServiceRequest request(operation);
  request.sessionID = sessionID;
  return request;
}
}  // namespace

TarnwickModelServiceClient& TarnwickModelServiceClient::shared() {
  // The destructor never runs for this instance, so on a normal exit its service is stopped
  // through the aboutToQuit connection. That connection is made only if the application object
  // exists at the first call.
  static TarnwickModelServiceClient* const client = new TarnwickModelServiceClient;
  return *client;
}

TarnwickModelServiceClient::TarnwickModelServiceClient() : TarnwickModelServiceClient(Options{}) {}

TarnwickModelServiceClient::TarnwickModelServiceClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  // The service must not outlive the application.
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &TarnwickModelServiceClient::stopService);
  }
}

// Stopping here, before the members are destroyed, lets the process's finished handler still use
// options_ for its log line.
TarnwickModelServiceClient::~TarnwickModelServiceClient() { stopService(); }

void TarnwickModelServiceClient::log(const QString& message) const {
  const QDateTime time = options_.clock ? options_.clock->wallNow() : QDateTime::currentDateTimeUtc();
  const QString line =
      QStringLiteral("[TarnwickModelServiceClient] ") + time.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + message;
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  }
}

void TarnwickModelServiceClient::note(const QString& message) const {
  if (options_.log || PerformanceSwitch::on()) log(message);
}

// Steady time, unlike the wall time in log lines, does not jump when the system clock is set, so
// differences are true elapsed times.
std::chrono::steady_clock::time_point TarnwickModelServiceClient::now() const {
  return options_.clock ? options_.clock->now() : std::chrono::steady_clock::now();
}

QCoro::Task<> TarnwickModelServiceClient::sleep(std::chrono::milliseconds delay) {
  if (options_.clock) {
    auto sleeping = options_.clock->sleep(delay);
    co_await sleeping;
  } else {
    auto timer = QCoro::sleepFor(delay);
    co_await timer;
  }
}

// ---------------------------------------------------------------------------------------------
// Operations

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::prepareService() {
  QPointer self(this);
  auto ping = exchange(ModelServiceRequest(Operation::ping));
  // Here a failed ping of either kind leads to a launch, whereas send launches only after a
  // retryable error.
  if (co_await ping) co_return ClientResult<void>{};
  if (!self) co_return clientGone();
  auto launch = ensureLaunched();
  co_return co_await launch;
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::sendExpectingSuccess(ModelServiceRequest request) {
  auto sending = send(std::move(request));
  co_return withoutValue(co_await sending);
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::warmKokoro() {
  auto sending = sendExpectingSuccess(ModelServiceRequest(Operation::warmKokoro));
  co_return co_await sending;
}

// The outcome of send is dropped, so a caller cannot tell whether the setting arrived. It may
// still wait through a launch and a retry.
QCoro::Task<> TarnwickModelServiceClient::setKokoroContinuousActive(bool active) {
  ModelServiceRequest request(Operation::setKokoroContinuousActive);
  request.active = active;
  auto sending = send(request);
  co_await sending;
}

QCoro::Task<ClientResult<ModelServiceResponse>> TarnwickModelServiceClient::synthesizeKokoro(QString text,
                                                                                             QString voice, float speed,
                                                                                             QString outputPath,
                                                                                             QString language) {
  QPointer self(this);
  // Eight hex digits of a random UUID tie the start line to its later outcome line when several
  // requests overlap in the log.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  const auto started = now();
  note(QStringLiteral("kokoro request=%1 start voice=%2 chars=%3 speed=%4")
           .arg(id, voice)
           .arg(text.size())
           .arg(speedText(speed)) +
       (language.isEmpty() ? QString() : QStringLiteral(" language=") + language));

  ModelServiceRequest request(Operation::synthesizeKokoro);
  request.text = text;
  request.voice = voice;
  request.speed = speed;
  request.outputPath = outputPath;
  // English requests stay as they always were: without a language.
  if (!language.isEmpty()) request.language = language;
  auto sending = send(request);
  auto answer = co_await sending;
  // now and the log functions read options_, so this test has to come before the elapsed time is
  // taken.
  if (!self) co_return clientGone();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(now() - started).count(); };
  if (!answer) {
    log(QStringLiteral("kokoro request=%1 failed elapsed_ms=%2 error=%3")
            .arg(id)
            .arg(elapsed())
            .arg(answer.error().debugDescription()));
    co_return answer;
  }
  // A success answer is not enough: the file must exist, at the path the service reported or, if
  // it reported none, at the one requested.
  if (!QFileInfo::exists(answer->outputPath.value_or(outputPath))) {
    log(QStringLiteral("kokoro request=%1 missing_output path=%2").arg(id, outputPath));
    co_return clientFailure(QStringLiteral("Model service completed without producing audio"));
  }
  const QFileInfo written(outputPath);
  note(QStringLiteral("kokoro request=%1 complete elapsed_ms=%2 bytes=%3")
           .arg(id)
           .arg(elapsed())
           .arg(written.exists() ? written.size() : -1));
  co_return answer;
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::warmSupertonic(QString voice) {
  ModelServiceRequest request(Operation::warmSupertonic);
  request.voice = voice;
  auto sending = sendExpectingSuccess(request);
  co_return co_await sending;
}

QCoro::Task<> TarnwickModelServiceClient::setSupertonicContinuousActive(bool active) {
  ModelServiceRequest request(Operation::setSupertonicContinuousActive);
  request.active = active;
  auto sending = send(request);
  co_await sending;
}

// Makes the same file check as synthesizeKokoro but writes no log lines. It uses no member after
// the await, so it needs no QPointer.
QCoro::Task<ClientResult<ModelServiceResponse>> TarnwickModelServiceClient::synthesizeSupertonic(
    QString text, QString voice, QString language, qint64 totalSteps, float speed, QString outputPath) {
  ModelServiceRequest request(Operation::synthesizeSupertonic);
  request.text = text;
  request.voice = voice;
  request.language = language;
  request.totalSteps = totalSteps;
  request.speed = speed;
  request.outputPath = outputPath;
  auto sending = send(request);
  auto answer = co_await sending;
  if (!answer) co_return answer;
  if (!QFileInfo::exists(answer->outputPath.value_or(outputPath))) {
    co_return clientFailure(QStringLiteral("Model service completed without producing Supertonic audio"));
  }
  co_return answer;
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::startParakeet(QUuid sessionID, QString languageModel) {
  ModelServiceRequest request = sessionRequest(Operation::startParakeet, sessionID);
  // An empty string leaves the field unset, so the request carries no model path at all.
  if (!languageModel.isEmpty()) request.languageModel = languageModel;
  auto sending = sendExpectingSuccess(request);
  co_return co_await sending;
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::warmParakeet() {
  auto sending = sendExpectingSuccess(ModelServiceRequest(Operation::warmParakeet));
  co_return co_await sending;
}

QCoro::Task<ClientResult<ModelServiceResponse>> TarnwickModelServiceClient::processParakeet(
    QUuid sessionID, QByteArray audioData, double sampleRate, qint64 channelCount, QString languageModel) {
  ModelServiceRequest request = sessionRequest(Operation::processParakeet, sessionID);
  request.sampleRate = sampleRate;
  request.channelCount = channelCount;
  if (!languageModel.isEmpty()) request.languageModel = languageModel;
  // The samples travel as the binary payload beside the request's fields, and send keeps them so
  // that a retry carries the same audio.
  auto sending = send(request, audioData);
  co_return co_await sending;
}

QCoro::Task<ClientResult<ModelServiceResponse>> TarnwickModelServiceClient::finishParakeet(QUuid sessionID) {
  auto sending = send(sessionRequest(Operation::finishParakeet, sessionID));
  co_return co_await sending;
}

QCoro::Task<> TarnwickModelServiceClient::releaseParakeet(QUuid sessionID) {
  auto sending = send(sessionRequest(Operation::releaseParakeet, sessionID));
  co_await sending;
}

// ---------------------------------------------------------------------------------------------
// Sending, launching

QCoro::Task<ClientResult<ModelServiceResponse>> TarnwickModelServiceClient::send(ModelServiceRequest request,
                                                                                 QByteArray payload) {
  QPointer self(this);
  auto attempt = exchange(request, payload);
  auto first = co_await attempt;
  // Returns a success or a final error at once. Repeating a request the service has already
  // refused would only cost a relaunch.
  if (first || !first.error().retryable) co_return first;  // a failure the service reported stands
  if (!self) co_return clientGone();
  auto launch = ensureLaunched();
  // A failed launch replaces the first error, since it tells the caller why no service could be
  // reached.
  if (auto launched = co_await launch; !launched) co_return std::unexpected(launched.error());
  // The second result is returned whatever it is, so one call causes at most one launch and two
  // exchanges. Only locals are used from here, so self needs no further test.
  auto retry = exchange(request, payload);
  co_return co_await retry;
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::ensureLaunched() {
  // A copy of its own keeps the result within reach after runLaunch has emptied launchTask_.
  QFuture<ClientResult<void>> launch;
  if (launchTask_) {
    launch = *launchTask_;
  } else {
    // Everyone who arrives while this launch runs waits for the same outcome; a failed launch is
    // not remembered, so the next caller starts afresh. (A launch that fails at once has already
    // ended, and emptied launchTask_, when runLaunch returns.)
    auto promise = std::make_shared<QPromise<ClientResult<void>>>();
    launch = promise->future();
    // Must be stored before runLaunch, which runs at once up to its first suspension. Stored
    // afterwards, a launch that had already failed would stay here and be handed to later callers.
    launchTask_ = launch;
    promise->start();
    // The returned task is not awaited; the coroutine carries on by itself and its frame shares
    // ownership of the promise.
    runLaunch(promise);
  }
  co_return co_await launch;
}

QCoro::Task<> TarnwickModelServiceClient::runLaunch(std::shared_ptr<QPromise<ClientResult<void>>> promise) {
  QPointer self(this);
  auto launching = launchService();
  ClientResult<void> outcome = co_await launching;
  // Cleared before the promise finishes, so that a waiter who resumes and asks again starts a new
  // launch instead of joining the ended one.
  if (self) self->launchTask_.reset();
  // Done even when the client is gone; otherwise those awaiting the future would never resume.
  promise->addResult(outcome);
  promise->finish();
}

QCoro::Task<ClientResult<void>> TarnwickModelServiceClient::launchService() {
  QPointer self(this);
  // Both checks come before stopService, so a missing executable or an unusable socket path leaves
  // a running service untouched.
  const auto executable = locateServiceExecutable();
  if (!executable) co_return std::unexpected(executable.error());
  // The service could not listen at a path that does not fit a socket address: say so now.
  if (auto socket = ModelServicePaths::socketPath(); !socket) co_return std::unexpected(socket.error());

  // A service that stopped answering is replaced, never left running beside its successor.
  stopService();

  auto process = std::make_unique<QProcess>();
  process->setProgram(*executable);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  // Read before the fork, so that the child has the application's id to compare with its own
  // parent.
  const pid_t parent = ::getpid();
  process->setChildProcessModifier([parent] {
    // Runs in the child between fork and exec: the service ends with the application even when
    // the application dies without cleaning up, and its standard output joins standard error.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the application died before prctl took effect, no signal will come; the child then has
    // another parent and exits here. Only async-signal-safe calls belong in this function. The
    // death signal follows the thread that forked, so a launch must run on a thread that lasts as
    // long as the application.
    if (::getppid() != parent) ::_exit(0);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  });
  QProcess* raw = process.get();
  connect(raw, &QProcess::finished, this, [this, raw](int exitCode, QProcess::ExitStatus status) {
    note(QStringLiteral("service terminated pid=%1 status=%2 reason=%3")
             .arg(raw->property("servicePid").toLongLong())
             .arg(exitCode)
             .arg(status == QProcess::NormalExit ? 1 : 2));
  });
  process->start();
  // Blocks this thread until the program has started or failed to. On failure the local pointer
  // destroys the QProcess and serviceProcess_ keeps its old value.
  if (!process->waitForStarted()) {
    co_return clientFailure(QStringLiteral("Could not start TarnwickModelService: ") + process->errorString());
  }
  // processId() returns 0 once the process has ended, so the finished handler reads the id from
  // this property.
  raw->setProperty("servicePid", raw->processId());
  note(QStringLiteral("service launched pid=%1 executable=%2").arg(raw->processId()).arg(*executable));
  // Also destroys the QProcess of the previous service, which stopService has dealt with above.
  serviceProcess_ = std::move(process);

  // Returns on the first answer: if the third ping succeeds, two pauses or about 200 ms have
  // passed besides the pings. Self is tested after both awaits because sleep and stopService need
  // the object.
  for (int attempt = 1; attempt <= readinessPings; ++attempt) {
    auto ping = exchange(ModelServiceRequest(Operation::ping));
    const auto pong = co_await ping;
    if (!self) co_return clientGone();
    if (pong) co_return ClientResult<void>{};
    auto pause = sleep(readinessPause);
    co_await pause;
    if (!self) co_return clientGone();
  }
  // A service that never answers is not left running: the next launch starts afresh.
  stopService();
  co_return clientFailure(QStringLiteral("TarnwickModelService did not become ready"));
}

ClientResult<QString> TarnwickModelServiceClient::locateServiceExecutable() const {
  QString application = options_.applicationExecutable;
  if (application.isEmpty()) {
    // applicationFilePath needs an application object; without one, the kernel's link to the
    // running executable gives the path.
    application = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                               : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  }
  const QFileInfo app(QDir::cleanPath(QFileInfo(application).absoluteFilePath()));
  // Beside the program in a build tree, in lib/tarnwick/ once installed.
  const QFileInfo candidate(
      ProgramFiles::locate(app.absolutePath(), TarnwickModelServiceProtocol::serviceExecutableName()));
  // Both tests are needed, since a directory can carry the execute permission too.
  if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
  return clientFailure(QStringLiteral("TarnwickModelService is missing beside ") + app.fileName() +
                       QStringLiteral(". The packaged app must bundle the helper executable."));
}

// Does nothing without a running child, and never touches a service that some other process
// started. Blocks for up to about 2 s: one second after SIGTERM, then one more after SIGKILL.
// Waiting lets the old process end before launchService starts the next.
void TarnwickModelServiceClient::stopService() {
  if (!serviceProcess_ || serviceProcess_->state() == QProcess::NotRunning) return;
  serviceProcess_->terminate();
  if (!serviceProcess_->waitForFinished(1000)) {
    serviceProcess_->kill();
    serviceProcess_->waitForFinished(1000);
  }
}

qint64 TarnwickModelServiceClient::serviceProcessId() const {
  // Also 0 while requests are answered by a service this client did not launch.
  return serviceProcess_ && serviceProcess_->state() != QProcess::NotRunning ? serviceProcess_->processId() : 0;
}

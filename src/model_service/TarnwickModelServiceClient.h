#pragma once

#include "model_service/ClientError.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class QProcess;

// The application's one client of the local model service. It launches TarnwickModelService (found
// beside the application's executable) when a request needs it, waits until the service answers a
// ping, and sends each request over a connection of its own, relaunching once and sending again when
// a fresh service may help. Launches are coalesced; a relaunch stops the process it replaces, and the
// service never outlives the application.
//
// Lives on the main thread; its coroutines run there and do every blocking exchange on the
// blocking-work queue, so several requests may be in flight at once.
class TarnwickModelServiceClient : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // The application's executable; the service is looked for beside it, then in ../lib/tarnwick/
    // (an installed tree). Empty: this process's own.
    QString applicationExecutable;
    // Timers and readings for the readiness pings and elapsed times. Null: real time.
    Clock* clock = nullptr;
    // Receives each finished log line. Empty: standard error (routine lines only with TARNWICK_PERF=1).
    std::function<void(const QString& line)> log;
  };

  // The client every part of the application uses; created on first use, never destroyed.
  static TarnwickModelServiceClient& shared();

  TarnwickModelServiceClient();
  explicit TarnwickModelServiceClient(Options options, QObject* parent = nullptr);
  ~TarnwickModelServiceClient() override;

  // Makes sure a service answers: one ping, and a launch when nobody answered.
  QCoro::Task<ClientResult<void>> prepareService();

  QCoro::Task<ClientResult<void>> warmKokoro();
  // Never fails outward.
  QCoro::Task<> setKokoroContinuousActive(bool active);
  // Writes the speech to outputPath, a file inside ModelServicePaths::outputFolder(); the answer also
  // carries the spoken words' timings. language: the text's language tag; none is English.
  QCoro::Task<ClientResult<ModelServiceResponse>> synthesizeKokoro(QString text, QString voice, float speed,
                                                                   QString outputPath, QString language = {});

  QCoro::Task<ClientResult<void>> warmSupertonic(QString voice);
  QCoro::Task<> setSupertonicContinuousActive(bool active);
  QCoro::Task<ClientResult<ModelServiceResponse>> synthesizeSupertonic(QString text, QString voice, QString language,
                                                                       qint64 totalSteps, float speed,
                                                                       QString outputPath);

  // languageModel: the open document's model for the recogniser to weigh in (ModelServiceRequest);
  // empty for the general model alone.
  QCoro::Task<ClientResult<void>> startParakeet(QUuid sessionID, QString languageModel = {});
  QCoro::Task<ClientResult<void>> warmParakeet();
  // audioData: interleaved little-endian 32-bit float samples.
  QCoro::Task<ClientResult<ModelServiceResponse>> processParakeet(QUuid sessionID, QByteArray audioData,
                                                                  double sampleRate, qint64 channelCount,
                                                                  QString languageModel = {});
  QCoro::Task<ClientResult<ModelServiceResponse>> finishParakeet(QUuid sessionID);
  QCoro::Task<> releaseParakeet(QUuid sessionID);

  // Stops the service this client launched, if it still runs. Called when the application quits.
  void stopService();
  // The running service's process id; 0 when this client has none running.
  qint64 serviceProcessId() const;

 private:
  QCoro::Task<ClientResult<ModelServiceResponse>> send(ModelServiceRequest request, QByteArray payload = {});
  QCoro::Task<ClientResult<void>> sendExpectingSuccess(ModelServiceRequest request);
  QCoro::Task<ClientResult<void>> ensureLaunched();
  QCoro::Task<> runLaunch(std::shared_ptr<QPromise<ClientResult<void>>> promise);
  QCoro::Task<ClientResult<void>> launchService();
  QCoro::Task<> sleep(std::chrono::milliseconds delay);
  ClientResult<QString> locateServiceExecutable() const;
  // A line for the log: a failure, written to standard error when no log was given.
  void log(const QString& message) const;
  // A routine line (a launch, a request that went well): the same, except that standard error
  // gets it only with the performance switch, so that a normal start keeps the terminal quiet.
  void note(const QString& message) const;
  std::chrono::steady_clock::time_point now() const;

  Options options_;
  std::optional<QFuture<ClientResult<void>>> launchTask_;
  std::unique_ptr<QProcess> serviceProcess_;
};

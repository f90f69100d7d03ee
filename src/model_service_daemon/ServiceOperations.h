#pragma once

#include "LiveTranscription.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"
#include "platform/speech/EspeakSynthesizer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Answers each protocol operation. Called concurrently, one thread per connection.
class ServiceOperations {
 public:
  using LogSink = std::function<void(const QString&)>;
  explicit ServiceOperations(LogSink log);

  ModelServiceResponse handle(const ModelServiceRequest& request, const QByteArray& payload);

 private:
  ModelServiceResponse warmSupertonic(const ModelServiceRequest& request);
  ModelServiceResponse synthesizeKokoro(const ModelServiceRequest& request);
  ModelServiceResponse synthesizeSupertonic(const ModelServiceRequest& request);
  ModelServiceResponse synthesizeTo(const ModelServiceRequest& request, const Result<QString>& voice);
  ModelServiceResponse transcription(const ModelServiceRequest& request, const QByteArray& payload);

  LogSink log_;
  EspeakSynthesizer synthesizer_;
  LiveTranscription transcription_;
  std::atomic<bool> kokoroContinuous_{false};
  std::atomic<bool> supertonicContinuous_{false};
};

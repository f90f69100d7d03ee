#pragma once

#include "LiveTranscription.h"
#include "SynthesisThread.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"
#include "platform/speech/EspeakSynthesizer.h"
#include "platform/speech/FliteSynthesizer.h"
#include "platform/speech/LocalVoices.h"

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
  ModelServiceResponse synthesizeTo(const ModelServiceRequest& request, const Result<LocalVoices::Voice>& voice);
  Result<SpokenAudio> synthesize(const QString& text, const LocalVoices::Voice& voice, float speed);
  ModelServiceResponse transcription(const ModelServiceRequest& request, const QByteArray& payload);

  LogSink log_;
  // English with Flite; other languages with espeak-ng.
  FliteSynthesizer flite_;
  EspeakSynthesizer espeak_;
  LiveTranscription transcription_;
  std::atomic<bool> kokoroContinuous_{false};
  std::atomic<bool> supertonicContinuous_{false};
  // Last: it ends, finishing what it runs, before the voices it uses go.
  SynthesisThread synthesis_;
};

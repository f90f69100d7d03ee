/*
 * Turns one request into one response: handle picks the branch, and errors from voices, paths and
 * files come back as failed responses carrying their message. Speech requests are first resolved
 * to a voice, then share synthesizeTo, which checks the output path, synthesises, writes a WAV
 * file and returns the word timings. Flite and espeak-ng both synthesise on the one synthesis
 * thread, so requests from several connections take turns there. Live transcription requests go to
 * LiveTranscription, which has its own lock.
 */
#include "ServiceOperations.h"

#include "SupertonicModelFiles.h"
#include "WavFile.h"
#include "model_service/ModelServicePaths.h"

#include <QElapsedTimer>

using Operation = ModelServiceRequest::Operation;

// Members are built in the header's order, so log_ takes its copy before log is moved into
// transcription_, and espeak_ exists before the callback that uses it.
ServiceOperations::ServiceOperations(LogSink log)
    : log_(log), transcription_(std::move(log), [this](const QString& word) -> std::optional<QString> {
        // A word without phones becomes none, and LiveTranscription then leaves out that word
        // alone.
        const auto phones = espeak_.recogniserPronunciation(word);
        return phones ? std::optional(*phones) : std::nullopt;
      }) {
  // The service is started when the first chunk is wanted: the default voice is made ready, and
  // the synthesis thread's costly first synthesis done, while the application connects.
  synthesis_.post([this] { (void)flite_.synthesize(QStringLiteral("Ready."), QStringLiteral("slt"), 1.0f); });
}

ModelServiceResponse ServiceOperations::handle(const ModelServiceRequest& request, const QByteArray& payload) {
  switch (request.operation) {
    case Operation::ping:
    case Operation::shutdown: return ModelServiceResponse::succeeded();
    case Operation::warmKokoro: {
      // Every voice the ids lead to, so that no first chunk waits for one to load.
      for (const QString& voice : {QStringLiteral("slt"), QStringLiteral("rms"), QStringLiteral("awb")}) {
        if (const auto ready = flite_.warm(voice); !ready) return ModelServiceResponse::failed(ready.error().message);
      }
      const auto ready = espeak_.warm();
      return ready ? ModelServiceResponse::succeeded() : ModelServiceResponse::failed(ready.error().message);
    }
    case Operation::warmSupertonic: return warmSupertonic(request);
    case Operation::setKokoroContinuousActive:
      // A request without the flag counts as false. The flag is atomic because handle runs on
      // several connection threads at once.
      kokoroContinuous_ = request.active.value_or(false);
      return ModelServiceResponse::succeeded();
    case Operation::setSupertonicContinuousActive:
      supertonicContinuous_ = request.active.value_or(false);
      return ModelServiceResponse::succeeded();
    case Operation::synthesizeKokoro: return synthesizeKokoro(request);
    case Operation::synthesizeSupertonic: return synthesizeSupertonic(request);
    case Operation::warmParakeet:
    case Operation::startParakeet:
    case Operation::processParakeet:
    case Operation::finishParakeet:
    case Operation::releaseParakeet: return transcription(request, payload);
  }
  return ModelServiceResponse::failed(QStringLiteral("Unsupported operation"));
}

ModelServiceResponse ServiceOperations::warmSupertonic(const ModelServiceRequest& request) {
  const QString style = request.voice.value_or(QString());
  const auto voice = LocalVoices::forStyle(style, QStringLiteral("en"));
  if (!voice) return ModelServiceResponse::failed(voice.error().message);
  // The voice is loaded before the files are written, because the application takes their presence
  // as the sign that the engine is set up; a voice that fails to load writes no such sign.
  if (const auto ready = flite_.warm(voice->name); !ready) return ModelServiceResponse::failed(ready.error().message);
  // The files go where the service's own paths say, never where a request points.
  if (const auto written = SupertonicModelFiles::write(style); !written) {
    return ModelServiceResponse::failed(written.error().message);
  }
  return ModelServiceResponse::succeeded();
}

ModelServiceResponse ServiceOperations::synthesizeKokoro(const ModelServiceRequest& request) {
  // The lookup's Result goes on unchecked, and synthesizeTo turns its error into the response.
  return synthesizeTo(request, LocalVoices::forKokoro(request.voice.value_or(QStringLiteral("af_heart")),
                                                      request.language.value_or(QString())));
}

ModelServiceResponse ServiceOperations::synthesizeSupertonic(const ModelServiceRequest& request) {
  return synthesizeTo(request, LocalVoices::forStyle(request.voice.value_or(QStringLiteral("M1")),
                                                     request.language.value_or(QStringLiteral("en"))));
}

Result<SpokenAudio> ServiceOperations::synthesize(const QString& text, const LocalVoices::Voice& voice, float speed) {
  // run hands back the job's own result, so this connection thread waits for it and the arguments
  // captured by reference stay alive meanwhile.
  return synthesis_.run([&]() -> Result<SpokenAudio> {
    if (voice.engine == LocalVoices::Engine::flite) return flite_.synthesize(text, voice.name, speed);
    return espeak_.synthesize(text, voice.name, speed);
  });
}

ModelServiceResponse ServiceOperations::synthesizeTo(const ModelServiceRequest& request,
                                                     const Result<LocalVoices::Voice>& voice) {
  if (!voice) return ModelServiceResponse::failed(voice.error().message);
  if (!request.outputPath) return ModelServiceResponse::failed(QStringLiteral("The request names no output file"));
  // Only files inside our own output folder: a request cannot make us overwrite anything else.
  const auto output = ModelServicePaths::acceptOutputPath(*request.outputPath);
  // Checked before synthesis, so a refused path costs no time on the synthesis thread.
  if (!output) return ModelServiceResponse::failed(output.error().message);

  QElapsedTimer timer;
  timer.start();
  const auto speech = synthesize(request.text.value_or(QString()), *voice, request.speed.value_or(1.0f));
  // The time covers the wait for earlier jobs too: a 200 ms synthesis queued behind 300 ms of
  // other work logs about 500 ms.
  const qint64 milliseconds = timer.elapsed();
  if (!speech) return ModelServiceResponse::failed(speech.error().message);
  if (auto written = writeWavFile(*output, speech->samples, speech->sampleRate); !written) {
    return ModelServiceResponse::failed(written.error().message);
  }
  if (log_) {
    // Each arg call fills the lowest-numbered marker left, so the calls must keep the text's
    // order; the call with two strings fills %4 and %5 together.
    log_(QStringLiteral("synthesised %1 words, %2 samples at %3 Hz with %4 %5 in %6 ms")
             .arg(speech->words.size())
             .arg(speech->samples.size())
             .arg(speech->sampleRate)
             .arg(voice->engine == LocalVoices::Engine::flite ? QStringLiteral("flite") : QStringLiteral("espeak-ng"),
                  voice->name)
             .arg(milliseconds));
  }
  ModelServiceResponse response = ModelServiceResponse::succeeded();
  // The path goes back as the request wrote it, not in the accepted form used for writing.
  response.outputPath = *request.outputPath;
  for (const SpokenWord& word : speech->words) {
    response.timings.append({word.text, word.startTime, word.endTime});
  }
  return response;
}

ModelServiceResponse ServiceOperations::transcription(const ModelServiceRequest& request, const QByteArray& payload) {
  // A request without a session id goes on with the null id, and a missing rate or channel count
  // goes on as 0.
  const QUuid session = request.sessionID.value_or(QUuid());
  switch (request.operation) {
    case Operation::warmParakeet: return transcription_.warm();
    case Operation::startParakeet: return transcription_.start(session, request.languageModel);
    case Operation::processParakeet:
      return transcription_.process(session, payload, request.sampleRate.value_or(0), request.channelCount.value_or(0),
                                    request.languageModel);
    case Operation::finishParakeet: return transcription_.finish(session);
    // handle sends only the five transcription operations here, so this branch is releaseParakeet.
    default:
      // Releasing a session nobody holds is not an error.
      return transcription_.release(session);
  }
}

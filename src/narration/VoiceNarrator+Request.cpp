#include "narration/VoiceNarrator.h"

#include "base/JsonFields.h"
#include "base/LogLine.h"
#include "base/OrderedJsonWriter.h"
#include "platform/net/ServiceEndpoint.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

// The request.

void VoiceNarrator::setUpSnapshot(const NarrationRequest& request, const QString& engineDescription) {
  if (request.appending) {
    snapshot_.loading = false;
    snapshot_.generating = true;
    snapshot_.generationStatus = QStringLiteral("Preparing next page...");
    snapshot_.generationProgress.reset();
    snapshot_.error.reset();
  } else {
    snapshot_.visible = true;
    snapshot_.loading = true;
    snapshot_.generating = false;
    snapshot_.generationStatus.clear();
    snapshot_.generationProgress.reset();
    snapshot_.playing = false;
    snapshot_.currentTime = 0;
    snapshot_.duration = 0;
    snapshot_.rate = snappedRate(request.rate);
    snapshot_.title = request.title;
    snapshot_.engineDescription = engineDescription;
    snapshot_.pageStart = request.pageStart;
    snapshot_.pageEnd = request.pageEnd;
    snapshot_.selectionID = request.selectionID;
    snapshot_.error.reset();
  }
  publishSnapshot();
}

void VoiceNarrator::reportGenerationFailure(const NarrationRequest& request, const QString& message) {
  if (!request.appending) {
    fail(request.selectionID, message);
    return;
  }
  // The page already loaded plays on; only the next one could not be made.
  appendingFailure_ = message;
  if (onStatusMessage) onStatusMessage(message);
  finishGeneration();
}

QCoro::Task<> VoiceNarrator::generateNarration(NarrationRequest request,
                                               std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  if (!cancellation) cancellation = std::make_shared<NarrationCancellation>();
  appendingFailure_.reset();
  if (!request.appending) publishStopped();
  const QString text = request.text.trimmed();
  if (text.isEmpty()) {
    if (request.appending) finishGeneration();
    co_return;
  }
  const QString engine = normalizedEngineName(request.provider);

  if (engine != QLatin1String("elevenlabs")) {
    const bool supertonic = engine == QLatin1String("supertonic");
    const QString voice =
        supertonic ? supertonicVoiceKey(request.supertonicVoice) : normalizedVoiceName(request.kokoroVoice);
    const QString engineLabel = supertonic ? QStringLiteral("Supertonic-3") : QStringLiteral("Kokoro");
    setUpSnapshot(request, engineLabel + QStringLiteral(" · ") + voice);
    auto running = synthesizeLocally(text, voice, request.kokoroEngine, engine, request.pageTexts, request.appending,
                                     cancellation);
    const Result<void> ran = co_await running;
    if (!self) co_return;
    if (ran) co_return;
    if (cancellation->isCancelled() || NarrationCancellation::isCancellation(ran.error())) {
      self->finishGeneration();
    } else {
      self->reportGenerationFailure(request, engineLabel + QStringLiteral(" failed: ") + ran.error().message);
    }
    co_return;
  }

  const QString key = request.elevenLabsAPIKey.value_or(QString()).trimmed();
  setUpSnapshot(request, key.isEmpty()
                             ? QStringLiteral("Kokoro · ") + normalizedVoiceName(request.kokoroVoice)
                             : QStringLiteral("ElevenLabs · ") + resolvedElevenLabsVoiceID(request.elevenLabsVoiceID));
  // Normalised, so that a blank setting reads "Kokoro · af_heart" rather than a bare label.
  const QString kokoroVoice = normalizedVoiceName(request.kokoroVoice);
  if (!key.isEmpty()) {
    int delivered = 0;
    auto cloud = runCloudNarration(request, text, key, cancellation, &delivered);
    const Result<void> spoken = co_await cloud;
    if (!self) co_return;
    if (spoken) co_return;
    if (cancellation->isCancelled() || NarrationCancellation::isCancellation(spoken.error())) {
      self->finishGeneration();
      co_return;
    }
    // The fallback keeps the narration going, but a bad key or a spent quota must not pass unseen.
    const QString notice =
        QStringLiteral("ElevenLabs failed: ") + spoken.error().message + QStringLiteral(" · using Kokoro");
    writeLogLine(QStringLiteral("[Speech] ") + notice);
    if (self->onStatusMessage) self->onStatusMessage(notice);
    if (request.appending) {
      // A page added to a narration that plays on: the listener has heard the chunks already
      // delivered, so Kokoro says only the rest, counted once in the highlighting totals.
      const QList<ChunkDescriptorWithRange> remaining =
          chunkDescriptors(text, request.pageTexts, elevenLabsChunkLength, false).mid(delivered);
      self->withdrawSyncTotals(remaining);
      if (remaining.isEmpty()) {
        self->finishGeneration();
        co_return;
      }
      auto resuming = self->synthesizeChunks(kokoroChunksResuming(remaining), kokoroVoice, QStringLiteral("kokoro"),
                                             true, cancellation);
      const Result<void> resumed = co_await resuming;
      if (!self || resumed) co_return;
      if (cancellation->isCancelled() || NarrationCancellation::isCancellation(resumed.error())) {
        self->finishGeneration();
      } else {
        self->reportGenerationFailure(request, QStringLiteral("Kokoro failed: ") + resumed.error().message);
      }
      co_return;
    }
  }

  auto fallback = self->synthesizeLocally(text, kokoroVoice, request.kokoroEngine, QStringLiteral("kokoro"),
                                          request.pageTexts, request.appending, cancellation);
  const Result<void> ran = co_await fallback;
  if (!self || ran) co_return;
  if (cancellation->isCancelled() || NarrationCancellation::isCancellation(ran.error())) {
    self->finishGeneration();
  } else {
    self->reportGenerationFailure(request, QStringLiteral("Kokoro failed: ") + ran.error().message);
  }
}

QCoro::Task<Result<void>> VoiceNarrator::runCloudNarration(const NarrationRequest& request, QString text, QString key,
                                                           std::shared_ptr<NarrationCancellation> cancellation,
                                                           int* delivered) {
  QPointer self(this);
  *delivered = 0;
  const QList<ChunkDescriptorWithRange> chunks =
      chunkDescriptors(text, request.pageTexts, elevenLabsChunkLength, false);
  const int count = int(chunks.size());
  const double divisor = std::max(count, 1);
  prepareSyncTotals(chunks, request.appending);
  snapshot_.generating = true;
  snapshot_.generationStatus = QStringLiteral("Generating chunk 1 of %1...").arg(count);
  snapshot_.generationProgress = 0.0;
  publishSnapshot();

  // A stop ends the request in flight too.
  QPointer<HttpCancellation> httpCancellation = new HttpCancellation(this);
  cancellation->whenCancelled([httpCancellation] {
    if (httpCancellation) httpCancellation->cancel();
  });
  struct Release {
    QPointer<HttpCancellation> object;
    ~Release() {
      if (object) object->deleteLater();
    }
  } release{httpCancellation};

  for (int i = 0; i < count; ++i) {
    const ChunkDescriptorWithRange& chunk = chunks[i];
    if (cancellation->isCancelled()) co_return std::unexpected(NarrationCancellation::error());
    if (chunk.page) {
      if (self->stopsBefore(*chunk.page)) break;
      auto waiting = self->waitForLookAhead(*chunk.page, cancellation);
      const bool waited = co_await waiting;
      if (!self || !waited) co_return std::unexpected(NarrationCancellation::error());
      if (self->stopsBefore(*chunk.page)) break;
    }
    self->snapshot_.generationStatus = QStringLiteral("Generating chunk %1 of %2...").arg(i + 1).arg(count);
    self->snapshot_.generationProgress = double(i) / divisor;
    self->publishSnapshot();

    auto requesting =
        self->synthesizeElevenLabs(chunk.text, key, resolvedElevenLabsVoiceID(request.elevenLabsVoiceID),
                                   resolvedElevenLabsModelID(request.elevenLabsModelID), httpCancellation);
    const Result<CloudAudio> audio = co_await requesting;
    if (!self || cancellation->isCancelled()) co_return std::unexpected(NarrationCancellation::error());
    if (!audio) co_return std::unexpected(audio.error());

    const Result<QString> folder = makeWorkFolder();
    if (!folder) co_return std::unexpected(folder.error());
    const QString file = *folder + QStringLiteral("/chunk-%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    QSaveFile saving(file);
    if (!QDir().mkpath(*folder) || !saving.open(QIODevice::WriteOnly) ||
        saving.write(audio->mp3) != audio->mp3.size() || !saving.commit()) {
      removeFile(*folder);
      co_return ::fail(QStringLiteral("Could not write the narration audio"));
    }
    self->recordChunk(chunk, chunk.text);
    const Result<double> appended = self->appendGeneratedChunk(file);
    removeFile(*folder);  // the transport plays its own copy
    if (!appended) co_return std::unexpected(appended.error());
    *delivered = i + 1;
    self->snapshot_.generationProgress = double(i + 1) / divisor;
    self->publishSnapshot();
  }

  if (chunkDurations_.empty()) co_return ::fail(errorDomain, 2, QStringLiteral("No audio generated"));
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  publishSnapshot();
  co_return Result<void>{};
}

// ElevenLabs.

QString VoiceNarrator::resolvedElevenLabsVoiceID(const QString& voiceID) {
  const QString trimmed = voiceID.trimmed();
  return trimmed.isEmpty() ? defaultElevenLabsVoiceID : trimmed;
}

QString VoiceNarrator::resolvedElevenLabsModelID(const QString& modelID) {
  const QString trimmed = modelID.trimmed();
  return trimmed.isEmpty() ? defaultElevenLabsModelID : trimmed;
}

Result<HttpRequest> VoiceNarrator::elevenLabsRequest(const QString& text, const QString& apiKey, const QString& voiceID,
                                                     const QString& modelID) {
  // One path segment: the id may not climb out of the endpoint or start a query on the key's host.
  // Voice ids never hold a slash, and some servers decode an escaped one back into a separator.
  std::optional<QUrl> url =
      voiceID.isEmpty() || voiceID == QLatin1String(".") || voiceID == QLatin1String("..") ||
              voiceID.contains(QLatin1Char('/'))
          ? std::nullopt
          : ServiceEndpoint::url(Service::elevenLabs, QStringLiteral("/v1/text-to-speech/") +
                                                          QString::fromLatin1(QUrl::toPercentEncoding(voiceID)));
  if (!url) return ::fail(errorDomain, 31, QStringLiteral("Invalid ElevenLabs TTS URL"));
  url->setQuery(QStringLiteral("output_format=mp3_44100_128"));
  OrderedJsonValue body = OrderedJsonValue::object(
      {{QStringLiteral("text"), OrderedJsonValue(text)}, {QStringLiteral("model_id"), OrderedJsonValue(modelID)}});
  HttpRequest request;
  request.method = "POST";
  request.url = *url;
  request.headers = {{"xi-api-key", apiKey.toUtf8()}, {"Content-Type", "application/json"}, {"Accept", "audio/mpeg"}};
  request.body = OrderedJsonWriter::write(body);
  request.timeout = std::chrono::seconds(60);
  return request;
}

QCoro::Task<Result<VoiceNarrator::CloudAudio>> VoiceNarrator::synthesizeElevenLabs(
    QString text, QString apiKey, QString voiceID, QString modelID, QPointer<HttpCancellation> cancellation) {
  const Result<HttpRequest> request = elevenLabsRequest(text, apiKey, voiceID, modelID);
  if (!request) co_return std::unexpected(request.error());
  auto sending = http().send(*request, cancellation);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  if (!response->isSuccess()) {
    QString message = QStringLiteral("ElevenLabs HTTP %1").arg(response->status);
    // A body that is not the documented shape leaves the generic text.
    if (const Result<QJsonObject> object = JsonFields::object(response->body)) {
      const auto detail = JsonFields::optionalObject(*object, QStringLiteral("detail"));
      if (detail && *detail) {
        const auto detailMessage = JsonFields::optionalString(**detail, QStringLiteral("message"));
        const auto status = JsonFields::optionalString(**detail, QStringLiteral("status"));
        if (detailMessage && status) {
          if (*detailMessage) {
            message = **detailMessage;
          } else if (*status) {
            message = **status;
          }
        }
      }
    }
    co_return ::fail(errorDomain, response->status, message);
  }
  if (response->body.isEmpty()) co_return ::fail(errorDomain, 32, QStringLiteral("ElevenLabs returned empty audio"));
  co_return CloudAudio{response->body};
}

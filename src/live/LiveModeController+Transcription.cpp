#include "app/state/StatusStore.h"
#include "base/HopJitter.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "live_core/PendingAudioMix.h"
#include "narration/NarrationTask.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QtConcurrent>

QCoro::Task<> LiveModeController::loadSpeechModel(QUuid sessionID, std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  // Lets the start finish drawing before the model service is asked for anything. Not cut short
  // by a stop: a stopped load still opens and then releases its session.
  auto pause = clock_.sleep(modelLoadPause);
  co_await pause;
  if (!self) co_return;
  if (parts_.traceMark) parts_.traceMark(QStringLiteral("live mode model load: begin"));
  const Clock::TimePoint loadStart = clock_.now();
  if (store_) store_->setStatusLine(QStringLiteral("Recording · loading speech model…"));
  // Shown once the main thread is free during the wait, unless the load has settled by then.
  const auto settled = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      this,
      [this, sessionID, settled] {
        if (!*settled) showLiveModelProgress(0.05, sessionID);
      },
      Qt::QueuedConnection);

  std::shared_ptr<LiveTranscriber> transcriber = makeTranscriber(sessionID);
  auto starting = transcriber->start();
  const auto started = co_await starting;
  *settled = true;
  if (!self) {
    if (started) {
      auto releasing = transcriber->release();
      co_await releasing;
    }
    co_return;
  }
  if (!started) {
    if (task->isCancelled()) co_return;
    if (activeSessionID_ == sessionID) {
      if (store_) {
        store_->setStatusLine(QStringLiteral("Recording audio · speech model unavailable: ") +
                              describe(started.error()));
      }
      report(QStringLiteral("Live Mode: recording audio only"));
    }
    co_return;
  }
  showLiveModelProgress(1.0, sessionID);
  if (task->isCancelled() || activeSessionID_ != sessionID) {
    // Its session ended while it opened: nobody will use it.
    auto releasing = transcriber->release();
    co_await releasing;
    co_return;
  }
  const auto loadMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - loadStart).count();
  if (store_) store_->setModelLoadMs(loadMs);
  if (parts_.traceMark) {
    parts_.traceMark(QStringLiteral("live mode model load: ready (%1 ms)").arg(loadMs));
  }
  transcriber_ = transcriber;
  // The document's model may have come while the transcriber opened.
  transcriber_->setLanguageModel(documentLanguageModel_);
  if (store_) store_->setStatusLine(QStringLiteral("Listening…"));
  startTranscriptionLoop();
}

void LiveModeController::showLiveModelProgress(double fraction, const QUuid& sessionID) {
  if (activeSessionID_ != sessionID || !store_) return;
  store_->setStatusLine(QStringLiteral("Recording · downloading Parakeet… %1%").arg(int(fraction * 100)));
}

void LiveModeController::startTranscriptionLoop() {
  if (processingTask_) processingTask_->cancel();
  processingTask_ = std::make_shared<NarrationCancellation>();
  transcriptionLoop(processingTask_);
}

QCoro::Task<> LiveModeController::transcriptionLoop(std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  auto startDelay = task->sleep(clock_, loopStartDelay);
  co_await startDelay;
  int failures = 0;
  while (true) {
    if (!self || task->isCancelled()) co_return;
    // Held for the cycle: a stop may drop the field while a call is on its way.
    const std::shared_ptr<LiveTranscriber> transcriber = transcriber_;
    if (!transcriber) co_return;
    const Clock::TimePoint cycleStart = clock_.now();
    std::vector<AudioChunk> chunks = pending_.drain();
    if (chunks.empty()) {
      auto idle = task->sleep(clock_, idlePoll);
      co_await idle;
      continue;
    }
    const Clock::TimePoint decodeStart = clock_.now();
    // A catch-up of up to 30 s from two inputs takes tens of milliseconds on a busy machine: it is
    // mixed on a worker while the window goes on.
    QFuture<std::optional<MixedAudio>> mixing =
        parts_.mixAudio
            ? parts_.mixAudio(std::move(chunks), mixedAudioThroughUptime_)
            : QtConcurrent::run(HopJitter::around([drained = std::move(chunks), after = mixedAudioThroughUptime_] {
                return mixPendingAudio(drained, after, transcriberSampleRate);
              }));
    const std::optional<MixedAudio> mixed = co_await mixing;
    if (!self || task->isCancelled()) co_return;
    if (mixed) {
      mixedAudioThroughUptime_ = mixed->mixedThroughUptime;
      (void)transcriber->appendAudio(mixed->buffer);  // a buffer it refuses is only missing from the text
    }
    auto processing = transcriber->processBufferedAudio();
    const auto processed = co_await processing;
    if (!self || task->isCancelled()) co_return;
    if (!processed) {
      const auto* own = std::get_if<RemoteTranscriberError>(&processed.error());
      // A newer session took the service's live slot: this one ends without a word.
      if (own && own->isSuperseded) co_return;
      if (failures + 1 < maxConsecutiveFailures) {
        auto retry = task->sleep(clock_, retryPause);
        co_await retry;
        ++failures;
        continue;
      }
      if (store_) {
        store_->setStatusLine(QStringLiteral("Recording audio · transcription stopped: ") +
                              describe(processed.error()));
      }
      report(QStringLiteral("Live Mode: transcription stopped"));
      co_return;
    }
    const QString partial = transcriber->getPartialTranscript();
    const QList<ModelTokenTiming> timings = transcriber->consumeTokenTimings();
    lastDecodeMs_ = Clock::millisecondsBetween(decodeStart, clock_.now());
    applyTranscription(partial, timings, elapsedSinceStartMs());
    const auto remaining = cycleStart + cycleLength - clock_.now();
    if (remaining > Clock::Duration::zero()) {
      auto rest = task->sleep(clock_, remaining);
      co_await rest;
    }
    failures = 0;
  }
}

void LiveModeController::applyTranscription(const QString& partial, const QList<ModelTokenTiming>& timings,
                                            qint64 elapsedMs) {
  appendSegment(timings);
  QPointer<LiveModeStore> store = store_;
  if (!store) return;
  const QString& finalized = finalizedTranscript_;
  const QString trimmed = partial.trimmed();
  QString display;
  if (trimmed.isEmpty()) {
    display = finalized;
  } else if (trimmed.size() < finalized.size() && !finalized.isEmpty()) {
    // The transcriber's running text started over: keep what is already finished in front of it.
    display = finalized + QLatin1Char(' ') + partial;
  } else {
    display = partial;
  }
  store->setLiveTranscript(display);

  const qint64 length = display.trimmed().size();
  if (length > longestTranscriptLength_) {
    longestTranscriptLength_ = length;
    lastTranscriptActivityAt_ = clock_.now();
  }

  QString tail;
  if (finalized.isEmpty()) {
    tail = trimmed;
  } else if (trimmed.startsWith(finalized)) {
    tail = trimmed.mid(finalized.size()).trimmed();
  }
  store->setLivePartialTranscript(tail);
  store->setElapsedMs(elapsedMs);
}

void LiveModeController::appendSegment(const QList<ModelTokenTiming>& timings) {
  QList<LiveToken> tokens;
  tokens.reserve(timings.size());
  for (const ModelTokenTiming& timing : timings)
    tokens.append(LiveToken{timing.token, timing.startTime, timing.endTime});
  const std::optional<LiveTranscriptSegment> segment = processor_.makeSegment(tokens);
  if (!segment) return;
  if (store_) {
    QList<LiveTranscriptSegment> segments = store_->segments();
    segments.append(*segment);
    store_->setSegments(segments);
  }
  finalizedTranscript_ =
      finalizedTranscript_.isEmpty() ? segment->text() : finalizedTranscript_ + QLatin1Char(' ') + segment->text();
  if (sessionStore_) sessionStore_->appendTranscript(*segment);
}

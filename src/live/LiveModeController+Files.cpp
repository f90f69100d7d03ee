/*
 * Transcribes a whole audio file, either as a new import or to redo a saved session.
 * importRecording and retranscribeSession check that nothing else runs, reset the state through
 * beginFileSession and start a coroutine; both coroutines then open a session store, get a
 * transcriber from startFileTranscriber and share the reading loop in transcribeFile. Failures end
 * in failFileSession, success in a replay of the folder. isFileSession_ marks the work as under
 * way, lastAudioMs_ holds the length read so far, and the coroutines test self after a wait before
 * using members again.
 */
#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveClockText.h"
#include "live/records/LiveSessionStore.h"
#include "narration/NarrationTask.h"
#include "platform/audio/AudioFileReader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
QString fileName(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

Error transcriberFailure(const TranscriberError& error) { return Error{describe(error)}; }

// One block of interleaved frames as the planar buffer a transcriber takes.
CapturedAudio planarBlock(const std::vector<float>& interleaved, qint64 frames, int channels, int sampleRate) {
  CapturedAudio audio;
  audio.sampleRate = sampleRate;
  audio.channelCount = channels;
  audio.frameLength = frames;
  for (int channel = 0; channel < channels; ++channel) {
    // The plane may stay uninitialized because the loop below writes every frame of it. Only
    // `frames` are copied, so a short last block never brings along old samples from the reused
    // buffer.
    QByteArray plane(qsizetype(frames) * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(plane.data());
    // Stereo input lies as L0 R0 L1 R1: frame 1 of channel 1 is at 1 * 2 + 1 = 3, which is R1.
    for (qint64 frame = 0; frame < frames; ++frame) out[frame] = interleaved[size_t(frame * channels + channel)];
    audio.planes << plane;
  }
  return audio;
}
}  // namespace

// Callers must have checked store_ and that no session runs. The new generation drops intent
// replies still out for the previous session, and isFileSession_ turns away a second import from
// here on, before the coroutine has done anything.
void LiveModeController::beginFileSession(const QString& sourceLabel) {
  store_->resetForNewSession();
  processor_ = LiveTranscriptionProcessor(40, 2000, 240, 3, 6);
  insights_.beginGeneration();
  finalizedTranscript_.clear();
  isFileSession_ = true;
  lastAudioMs_ = 0;
  store_->setSourceLabel(sourceLabel);
  store_->setPhase(LiveModeStore::Phase::preparing);
  store_->setVisible(true);
  tuneToDocument();
}

void LiveModeController::importRecording(const QUrl& file) {
  if (!store_ || !documents_) return;
  if (parts_.microphone->isRecording() || parts_.deviceAudio->isRecording() || isFileSession_ || store_->isRunning()) {
    report(QStringLiteral("Live Mode already running"));
    return;
  }
  const QString name = fileName(file);
  beginFileSession(name);
  store_->setStatusLine(QStringLiteral("Loading recording…"));
  report(QStringLiteral("Live Mode: importing ") + name);
  const DocumentDriverPtr& driver = documents_->driver();
  const QString title = driver ? driver->title() : QStringLiteral("Live Session");
  // Made before the coroutine starts, so that a stop can cancel the work even before its first
  // step. The coroutine holds its own reference.
  fileTask_ = std::make_shared<NarrationCancellation>();
  // Title and source are read now and handed over by value, so changing documents while the model
  // loads does not change what the session is filed under.
  runImport(file, title, documents_->currentDocumentSource(), fileTask_);
}

void LiveModeController::showModelDownloadProgress(double fraction) {
  // The percentage is cut, not rounded: 0.259 shows as 25%.
  if (store_) store_->setStatusLine(QStringLiteral("Downloading Parakeet… %1%").arg(int(fraction * 100)));
}

// The result holds either a started transcriber or an error, never both. Callers must test that
// the controller still exists before they look at it, since the controller may go during the wait.
QCoro::Task<LiveModeController::FileTranscriber> LiveModeController::startFileTranscriber() {
  QPointer<LiveModeController> self(this);
  // Shown while the model opens, which may mean fetching it.
  showModelDownloadProgress(0.05);
  std::shared_ptr<LiveTranscriber> transcriber = makeTranscriber(QUuid::createUuid());
  auto starting = transcriber->start();
  const TranscriberResult<void> started = co_await starting;
  if (!self) co_return FileTranscriber{nullptr, NarrationCancellation::error()};
  if (!started) co_return FileTranscriber{nullptr, transcriberFailure(started.error())};
  // At once, so that the reading's own line follows it rather than being overwritten by it.
  showModelDownloadProgress(1.0);
  co_return FileTranscriber{transcriber, std::nullopt};
}

// The same message gets one prefix for the panel's status line and another for the general report.
// Clearing isFileSession_ is what lets the next import or re-transcription pass its guard.
// lastAudioMs_ is still 0 when the failure came before any block was read.
void LiveModeController::failFileSession(const QString& panelPrefix, const QString& statusPrefix, const Error& error) {
  if (store_) {
    store_->setPhase(LiveModeStore::Phase::idle);
    store_->setStatusLine(panelPrefix + error.message);
  }
  isFileSession_ = false;
  report(statusPrefix + error.message);
  // A file session has no clock of its own: its folder keeps the length read so far.
  abandonSession(lastAudioMs_);
}

// All parameters are taken by value because the caller returns at the first wait and its own
// variables end there.
QCoro::Task<> LiveModeController::runImport(QUrl file, QString title, QString source,
                                            std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  // A later turn, so that the panel shows the request accepted before the work begins.
  const NextTurn turn;
  co_await turn;
  // Stopped before it began: the stop has already put everything back.
  if (!self || task->isCancelled()) co_return;
  // This captures a plain `this`, so it may be called only where self has been tested since the
  // last wait.
  const auto failed = [this](const Error& error) {
    failFileSession(QStringLiteral("Import failed: "), QStringLiteral("Live Mode import failed: "), error);
  };
  auto created = LiveSessionStore::create(title, source);
  if (!created) {
    failed(created.error());
    co_return;
  }
  sessionStore_ = std::shared_ptr<LiveSessionStore>(std::move(*created));
  // A local reference keeps the session's store alive through the waits below, even if the member
  // is reset or replaced meanwhile.
  std::shared_ptr<LiveSessionStore> sessionStore = sessionStore_;
  // An intent written before the import had no folder until now. isFileSession_ is already set, so
  // it goes to this new session and not to one under review.
  saveIntent();
  // Stored as an absolute path, so that it does not depend on the working directory of a later
  // run.
  sessionStore->manifest().importedAudioPath = QDir::cleanPath(QFileInfo(file.toLocalFile()).absoluteFilePath());
  sessionStore->writeManifest();

  if (parts_.traceMark) parts_.traceMark(QStringLiteral("live mode file model load: begin"));
  const Clock::TimePoint loadStart = clock_.now();
  if (store_) store_->setStatusLine(QStringLiteral("Loading speech model…"));
  auto starting = startFileTranscriber();
  const FileTranscriber transcriber = co_await starting;
  if (!self) co_return;
  if (transcriber.error) {
    failed(*transcriber.error);
    co_return;
  }
  // Covers the whole of startFileTranscriber, so the time includes fetching the model if that was
  // needed.
  const auto loadMs = qint64(Clock::millisecondsBetween(loadStart, clock_.now()));
  if (store_) store_->setModelLoadMs(loadMs);
  if (parts_.traceMark) parts_.traceMark(QStringLiteral("live mode file model load: ready (%1ms)").arg(loadMs));
  transcriber_ = transcriber.transcriber;
  transcriber_->setLanguageModel(documentLanguageModel_);

  auto reading = transcribeFile(file, transcriber.transcriber, sessionStore, QStringLiteral("Transcribing…"),
                                QStringLiteral("Live Mode: transcribing recording"), task);
  const Result<void> read = co_await reading;
  if (!self) co_return;
  if (!read) {
    failed(read.error());
    co_return;
  }
  // The session is finished and the running state cleared before replay opens the same folder for
  // review. The "Done" line comes after replay, so that no line set on the way covers it.
  sessionStore->finish(lastAudioMs_, LiveSessionManifest::Status::stopped);
  transcriber_.reset();
  isFileSession_ = false;
  if (store_) store_->setPhase(LiveModeStore::Phase::idle);
  replay(sessionStore->folder());
  if (store_) store_->setStatusLine(QStringLiteral("Done · ") + liveClockText(lastAudioMs_));
  report(QStringLiteral("Live Mode: recording processed"));
}

// Loads the session and finds its audio before anything is reset, so a refusal leaves the current
// replay open. Only then does endReplay make room for the file session.
void LiveModeController::retranscribeSession(const QUrl& folder) {
  if (!store_) return;
  if (parts_.microphone->isRecording() || parts_.deviceAudio->isRecording() || isFileSession_ || store_->isRunning()) {
    report(QStringLiteral("Stop the running Live session first"));
    return;
  }
  const std::optional<LoadedLiveSession> saved = LiveSessionStore::loadSession(folder);
  if (!saved) {
    report(QStringLiteral("Couldn't load that session"));
    return;
  }
  const std::optional<QUrl> audio = saved->playableAudioURL();
  if (!audio) {
    store_->setStatusLine(QStringLiteral("This session kept no audio, so it can't be re-transcribed."));
    report(QStringLiteral("No audio saved for this session"));
    return;
  }
  endReplay(true);
  beginFileSession(fileName(*audio));
  store_->setStatusLine(QStringLiteral("Re-transcribing ") + saved->manifest.documentTitle + QStringLiteral("…"));
  report(QStringLiteral("Live Mode: re-transcribing session"));
  fileTask_ = std::make_shared<NarrationCancellation>();
  // The saved status is passed along as it was before the session is reopened, because the final
  // finish call depends on it.
  runRetranscription(folder, *audio, saved->manifest.status, fileTask_);
}

QCoro::Task<> LiveModeController::runRetranscription(QUrl folder, QUrl audio, LiveSessionManifest::Status savedStatus,
                                                     std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  // A later turn, so that the panel shows the request accepted before the work begins.
  const NextTurn turn;
  co_await turn;
  // Stopped before it began: the stop has already put everything back.
  if (!self || task->isCancelled()) co_return;
  const auto failed = [this](const Error& error) {
    failFileSession(QStringLiteral("Re-transcription failed: "), QStringLiteral("Live Mode re-transcription failed: "),
                    error);
  };
  auto reopened = LiveSessionStore::reopenForRetranscription(folder);
  if (!reopened) {
    failed(reopened.error());
    co_return;
  }
  sessionStore_ = std::shared_ptr<LiveSessionStore>(std::move(*reopened));
  std::shared_ptr<LiveSessionStore> sessionStore = sessionStore_;
  if (store_) store_->setStatusLine(QStringLiteral("Loading speech model…"));
  auto starting = startFileTranscriber();
  const FileTranscriber transcriber = co_await starting;
  if (!self) co_return;
  if (transcriber.error) {
    failed(*transcriber.error);
    co_return;
  }
  transcriber_ = transcriber.transcriber;
  transcriber_->setLanguageModel(documentLanguageModel_);
  auto reading = transcribeFile(audio, transcriber.transcriber, sessionStore, QStringLiteral("Re-transcribing…"),
                                QStringLiteral("Live Mode: re-transcribing session"), task);
  const Result<void> read = co_await reading;
  if (!self) co_return;
  if (!read) {
    failed(read.error());
    co_return;
  }
  // The new transcript takes the saved one's place only now that it is whole.
  if (auto committed = sessionStore->commitRetranscription(); !committed) {
    failed(committed.error());
    co_return;
  }
  // An interrupted session stays interrupted, since new text does not make a cut-off recording
  // whole. Every other status becomes stopped.
  sessionStore->finish(lastAudioMs_, savedStatus == LiveSessionManifest::Status::interrupted
                                         ? LiveSessionManifest::Status::interrupted
                                         : LiveSessionManifest::Status::stopped);
  transcriber_.reset();
  isFileSession_ = false;
  if (store_) store_->setPhase(LiveModeStore::Phase::idle);
  replay(folder);
  if (store_) store_->setStatusLine(QStringLiteral("Re-transcribed · ") + liveClockText(lastAudioMs_));
  report(QStringLiteral("Live Mode: session re-transcribed"));
}

// Feeds the file block by block to a transcriber that has already been started and applies the new
// text after each block. Cancelling ends the loop without an error: the text held so far is still
// collected and the result is a success. Failures to read or transcribe come back as errors for
// the caller to report.
QCoro::Task<Result<void>> LiveModeController::transcribeFile(QUrl file, std::shared_ptr<LiveTranscriber> transcriber,
                                                             std::shared_ptr<LiveSessionStore> sessionStore,
                                                             QString statusLine, QString statusMessage,
                                                             std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  const QString name = fileName(file);
  // The name is captured by reference, which holds across the waits because both live in the same
  // coroutine frame.
  const auto unreadable = [&name](const QString& detail) {
    return fail(QStringLiteral("LiveMode"), -1, QStringLiteral("Couldn't read ") + name + detail);
  };
  auto opened = AudioFileReader::open(file.toLocalFile());
  // A file that holds no frame at all is an empty recording, not a broken one.
  const bool empty = !opened && opened.error().domain == AudioFileReader::errorDomain() &&
                     opened.error().code == AudioFileReader::noAudio;
  if (!opened && !empty) co_return unreadable(QString());
  std::unique_ptr<AudioFileReader> reader = opened ? std::move(*opened) : nullptr;

  if (store_) {
    store_->setPhase(LiveModeStore::Phase::recording);
    store_->setStatusLine(statusLine);
  }
  report(statusMessage);

  // Without a reader all three are 0, so the loop is skipped, the division by rate is never
  // reached and an empty recording goes straight to finish.
  const qint64 length = reader ? reader->frames() : 0;
  const int rate = reader ? reader->sampleRate() : 0;
  const int channels = reader ? reader->channels() : 0;
  // A quarter of a second per block, but never below the minimum. At 48000 Hz that is 12000
  // frames, or 24000 floats in stereo, unless the minimum is larger.
  const qint64 blockFrames = std::max<qint64>(qint64(double(rate) * 0.25), fileBlockMinimumFrames);
  std::vector<float> block(size_t(blockFrames) * size_t(std::max(channels, 1)));
  qint64 framesRead = 0;
  while (!task->isCancelled() && framesRead < length) {
    const Result<qint64> got = reader->read(framesRead, block.data(), blockFrames);
    // Zero frames before the expected end counts as a failure too, as the loop would otherwise
    // never move on.
    if (!got || *got <= 0) {
      // Reading stopped short of the file's end: a truncated transcript is no success.
      co_return unreadable(QStringLiteral(" at ") + liveClockText(lastAudioMs_));
    }
    framesRead += *got;
    // Worked out from the total instead of added up per block, so rounding does not build up:
    // 12000 frames at 48000 Hz give 250 ms.
    lastAudioMs_ = qint64(double(framesRead) / rate * 1000);
    (void)transcriber->appendAudio(planarBlock(block, *got, channels, rate));
    auto processing = transcriber->processBufferedAudio();
    const TranscriberResult<void> processed = co_await processing;
    if (!self) co_return unreadable(QString());
    if (!processed) co_return std::unexpected(transcriberFailure(processed.error()));
    applyTranscription(transcriber->getPartialTranscript(), transcriber->consumeTokenTimings(), lastAudioMs_);
    sessionStore->heartbeat(lastAudioMs_);
    // Leaves the thread to other work between blocks. A cancel made during the pause is seen by
    // the loop condition.
    auto pause = task->sleep(clock_, fileBlockPause);
    co_await pause;
    if (!self) co_return unreadable(QString());
  }
  // The transcriber may still hold words after the last block. They are available once finish is
  // done and must be collected before release.
  auto finishing = transcriber->finish();
  co_await finishing;
  if (!self) co_return unreadable(QString());
  appendSegment(transcriber->consumeTokenTimings());
  auto releasing = transcriber->release();
  co_await releasing;
  co_return Result<void>{};
}

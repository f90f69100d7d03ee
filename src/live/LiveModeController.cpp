/*
 * Runs the life of a Live Mode session, from opening the inputs to closing the session store.
 * Starting creates the store and opens the inputs, and the first input that records begins the
 * timing and the model load; device audio opens in a coroutine, so it may join later. Captured
 * buffers go to pending_, while other callbacks from the inputs are posted to the main thread.
 * Late work carries the session's ID or a cancellation token and drops out when that is out of
 * date. A session ends through stop, which saves what it can, or through abandonSession, which
 * discards the audio.
 */
#include "live/LiveModeController.h"

#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "live/DocumentLanguageModelCache.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveClockText.h"
#include "live/records/LiveSessionStore.h"
#include "live_core/CaptureEventRelay.h"
#include "live_core/SessionAudioExport.h"
#include "model_service/BlockingWork.h"
#include "model_service/ModelServicePaths.h"
#include "narration/NarrationTask.h"
#include "persistence/SettingsStore.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/PulseCapture.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
// Takes its own reference, so the transcriber lives until the release has finished, though the
// controller has already let go of it.
QCoro::Task<> releaseLater(std::shared_ptr<LiveTranscriber> transcriber) {
  const NextTurn turn;
  co_await turn;
  auto releasing = transcriber->release();
  co_await releasing;
}

// The same function is given to the inputs and serves as mediaClock, so buffer times and the
// session's cut-off can be compared directly.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

LiveModeController::Parts LiveModeController::systemParts() {
  auto backend = std::make_shared<PulseCapture>();
  Parts parts;
  parts.microphone = makeMicrophoneInput(backend, steadySeconds);
  parts.deviceAudio = makeDeviceAudioInput(backend, steadySeconds);
  parts.transcribers = modelServiceTranscribers();
  parts.mediaClock = steadySeconds;
  parts.metrics = LiveProcessMetrics::system();
  parts.privateFolder = []() -> Result<QString> {
    auto folder = ModelServicePaths::outputFolder();
    if (!folder) return fail(folder.error().message);
    return *folder;
  };
  parts.exportAudio = exportSessionAudio;
  parts.replayOutputs = [] { return std::make_unique<PulseAudioOutput>(); };
  parts.documentLanguageModels = documentLanguageModelFile;
  return parts;
}

// The initialisers read parts_, not the moved-from parameter, so parts_ has to be declared before
// pending_ in the class. The processor's numbers are repeated in start, which replaces it for a
// new session; change both together.
LiveModeController::LiveModeController(Parts parts, Clock& clock, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      clock_(clock),
      pending_(parts_.mediaClock),
      lastTranscriptActivityAt_(clock.now()),
      processor_(40, 2000, 240, 3, 6),
      relay_(std::make_shared<CaptureEventRelay>(this)) {}

LiveModeController::~LiveModeController() {
  // Order matters: the relay is cut first, so that posted work no longer has a controller to
  // reach, and the buffer handlers go before their inputs stop because they hold a bare pointer to
  // pending_.
  relay_->disconnect();
  cancelTasks();
  parts_.microphone->setOnBuffer(nullptr);
  parts_.microphone->stop();
  parts_.deviceAudio->setOnBuffer(nullptr);
  parts_.deviceAudio->stop();
}

void LiveModeController::setStore(LiveModeStore* store) { store_ = store; }
void LiveModeController::setDocuments(DocumentStore* documents) {
  if (documents_) disconnect(documents_, nullptr, this, nullptr);
  documents_ = documents;
  // The speaker follows the reader to another document.
  if (documents) {
    connect(documents, &DocumentStore::driverChanged, this, [this] {
      if (activeSessionID_ || isFileSession_) tuneToDocument();
    });
  }
}
void LiveModeController::setStatus(StatusStore* status) { status_ = status; }
void LiveModeController::setSettings(SettingsStore* settings) { settings_ = settings; }

void LiveModeController::report(const QString& message) {
  if (status_) status_->setCurrent(message);
}

std::function<void(std::function<void()>)> LiveModeController::mainThreadPoster() const {
  return [relay = relay_](std::function<void()> work) { relay->poster(std::move(work))(); };
}

qint64 LiveModeController::elapsedSinceStartMs() const {
  if (!startedAt_) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - *startedAt_).count();
}

qint64 LiveModeController::sessionElapsedMs() const { return isFileSession_ ? lastAudioMs_ : elapsedSinceStartMs(); }

Result<QUrl> LiveModeController::newPartURL() const {
  auto root = parts_.privateFolder();
  if (!root) return std::unexpected(root.error());
  const QString folder = *root + QLatin1Char('/') + QLatin1String(partFolderName);
  // Closed to other users like the folder it sits in; an existing one is used as it is.
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir()) {
    return fail(QStringLiteral("Could not create the folder for the session's audio: %1").arg(folder));
  }
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
  return QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
}

void LiveModeController::start() {
  QPointer<LiveModeStore> store = store_;
  if (!store || !documents_) return;
  if (parts_.microphone->isRecording() || parts_.deviceAudio->isRecording() || isFileSession_ || store->isRunning()) {
    report(QStringLiteral("Live Mode already running"));
    return;
  }
  store->resetForNewSession();
  (void)pending_.drain();
  processor_ = LiveTranscriptionProcessor(40, 2000, 240, 3, 6);
  insights_.beginGeneration();
  isFileSession_ = false;

  // Done before the sources are read, so that a session with nothing enabled falls back to the
  // microphone and both the label and the phase show it.
  if (store->enabledCaptureSources().isEmpty()) store->setMicrophoneEnabled(true);
  const auto sources = store->enabledCaptureSources();
  store->setSourceLabel(store->inputsLabel());
  // The microphone is started before this function returns, while device audio alone has still to
  // answer, so the panel says preparing until then.
  store->setPhase(sources.contains(LiveModeStore::CaptureSource::microphone) ? LiveModeStore::Phase::recording
                                                                             : LiveModeStore::Phase::preparing);
  store->setVisible(true);
  store->setStatusLine(QStringLiteral("Recording now · loading speech model…"));
  report(QStringLiteral("Live Mode: recording"));

  lastTranscriptActivityAt_ = clock_.now();
  reportedCaptureFault_.reset();
  longestTranscriptLength_ = 0;
  finalizedTranscript_.clear();
  silenceWarningShown_ = false;
  // Left empty until an input records: startDeviceAudio reads an empty value as being first and
  // calls beginRecording.
  startedAt_.reset();

  const DocumentDriverPtr& driver = documents_->driver();
  const QString title = driver ? driver->title() : QStringLiteral("Live Session");
  const QString source = documents_->currentDocumentSource();

  const QUuid sessionID = QUuid::createUuid();
  // Set before anything can fail or call back: the callbacks and coroutines compare their ID with
  // this one, and failStart clears it again.
  activeSessionID_ = sessionID;

  auto created = LiveSessionStore::create(title, source);
  if (!created) {
    failStart(created.error());
    return;
  }
  sessionStore_ = std::shared_ptr<LiveSessionStore>(std::move(*created));
  saveIntent();
  tuneToDocument();

  // Both inputs share this handler, so their buffers meet in one queue. It points straight at
  // pending_, which is why stop, abandonSession and the destructor take it off the inputs.
  capturedBufferHandler_ = [pending = &pending_](const CapturedAudio& buffer) { pending->append(buffer); };
  audioParts_.clear();

  if (sources.contains(LiveModeStore::CaptureSource::microphone)) {
    auto url = newPartURL();
    if (!url) {
      failStart(url.error());
      return;
    }
    LiveMicrophoneInput& microphone = *parts_.microphone;
    // Installed before the input starts, so that neither its first buffers nor an early failure is
    // missed.
    microphone.setOnBuffer(capturedBufferHandler_);
    installMicrophoneCallbacks(sessionID);
    if (auto started = microphone.start(*url); !started) {
      failStart(started.error());
      return;
    }
    audioParts_.append(RecordedAudioPart{*url, 0});
    beginRecording(sessionID);
  }

  if (sources.contains(LiveModeStore::CaptureSource::systemAudio)) {
    auto url = newPartURL();
    LiveDeviceAudioInput& deviceAudio = *parts_.deviceAudio;
    deviceAudio.setOnBuffer(capturedBufferHandler_);
    installDeviceAudioCallbacks(sessionID);
    store->setStatusLine(QStringLiteral("Starting device audio…"));
    captureSwitchTask_ = std::make_shared<NarrationCancellation>();
    captureSwitchSource_ = LiveModeStore::CaptureSource::systemAudio;
    // A part URL that could not be made fails like a recorder that could not start.
    startDeviceAudio(std::move(url), sessionID, captureSwitchTask_);
  }
}

void LiveModeController::failStart(const Error& error) {
  // Phase and status are set here because abandonSession leaves both alone.
  if (store_) {
    store_->setPhase(LiveModeStore::Phase::idle);
    store_->setStatusLine(QStringLiteral("Couldn't record: ") + error.message);
  }
  report(QStringLiteral("Live Mode failed: ") + error.message);
  abandonSession();
}

void LiveModeController::beginRecording(const QUuid& sessionID) {
  QPointer<LiveModeStore> store = store_;
  if (!store) return;
  // Reached from whichever input records first. The start time comes before the timers, which read
  // it, and the session store has to be open already for the first performance sample to be
  // written.
  startedAt_ = clock_.now();
  // Audio captured before this moment is never transcribed.
  mixedAudioThroughUptime_ = parts_.mediaClock();
  startElapsedTimer();
  startPerformanceTimer();
  store->setPhase(LiveModeStore::Phase::recording);
  report(QStringLiteral("Live Mode: recording ") + store->inputsLabel().toLower());
  // A load still running for an earlier session finds its session gone and releases what it opened.
  modelLoadTask_ = std::make_shared<NarrationCancellation>();
  loadSpeechModel(sessionID, modelLoadTask_);
}

QCoro::Task<> LiveModeController::startDeviceAudio(Result<QUrl> url, QUuid sessionID,
                                                   std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  // A later turn, so that the panel shows device audio starting before the server answers.
  const NextTurn turn;
  co_await turn;
  if (!self) co_return;
  // The session may have ended during the pause. The field is cleared only if it still holds this
  // task, because a newer switch may have put its own there.
  if (task->isCancelled() || activeSessionID_ != sessionID) {
    if (captureSwitchTask_ == task) captureSwitchTask_.reset();
    co_return;
  }
  Result<void> started = url ? Result<void>{} : std::unexpected(url.error());
  if (url) {
    auto starting = parts_.deviceAudio->start(*url);
    started = co_await starting;
    if (!self) co_return;
  }
  QPointer<LiveModeStore> store = store_;
  if (started) {
    if (activeSessionID_ != sessionID || !store) {
      parts_.deviceAudio->stop();
    } else if (store->systemAudioEnabled()) {
      audioParts_.append(RecordedAudioPart{*url, 0});
      store->setPhase(LiveModeStore::Phase::recording);
      // With the microphone running the clock has already started, and starting it again would
      // shift the times of everything recorded so far.
      if (!startedAt_) beginRecording(sessionID);
      store->setSourceLabel(store->inputsLabel());
    } else {
      // Turned off while it started.
      parts_.deviceAudio->stop();
    }
  } else if (activeSessionID_ == sessionID && store) {
    store->setSystemAudioEnabled(false);
    const bool microphoneRecords = parts_.microphone->isRecording();
    store->setPhase(microphoneRecords ? LiveModeStore::Phase::recording : LiveModeStore::Phase::idle);
    store->setStatusLine(QStringLiteral("Couldn't capture device audio: ") + started.error().message);
    report(deviceAudioHint);
    // With no input left the session could never record again: end it now rather than leave its
    // folder saying "recording" until the next launch.
    if (!microphoneRecords) abandonSession();
  }
  if (captureSwitchTask_ == task) captureSwitchTask_.reset();
}

void LiveModeController::recordMicrophonePart(const QUrl& url, const QUuid& sessionID) {
  if (activeSessionID_ != sessionID) return;
  // The part's offset is the session time at which this runs: a roll handled 90 s in gives 90000.
  audioParts_.append(RecordedAudioPart{url, sessionElapsedMs()});
}

void LiveModeController::recordDeviceAudioPart(const QUrl& url, const QUuid& sessionID) {
  if (activeSessionID_ != sessionID) return;
  // A part reported twice, or already listed when device audio started, keeps its first offset and
  // is not joined twice.
  for (const RecordedAudioPart& part : audioParts_) {
    if (part.url == url) return;
  }
  audioParts_.append(RecordedAudioPart{url, sessionElapsedMs()});
}

void LiveModeController::installMicrophoneCallbacks(const QUuid& sessionID) {
  const auto post = mainThreadPoster();
  // The capture side only hands the work over; the members are touched on the main thread. The ID
  // was taken at installation, so a message from an earlier session is dropped by
  // recordMicrophonePart.
  parts_.microphone->setOnPartRolled([this, post, sessionID](const QUrl& part) {
    post([this, part, sessionID] { recordMicrophonePart(part, sessionID); });
  });
  parts_.microphone->setOnFailure([this, post, sessionID](const Error& error) {
    post([this, error, sessionID] { reportMicrophoneFailure(error, sessionID); });
  });
}

void LiveModeController::installDeviceAudioCallbacks(const QUuid& sessionID) {
  const auto post = mainThreadPoster();
  parts_.deviceAudio->setOnRouteChange([this, post, sessionID](const QUrl& part) {
    post([this, part, sessionID] { recordDeviceAudioPart(part, sessionID); });
  });
  parts_.deviceAudio->setOnFailure([this, post, sessionID](const Error& error) {
    post([this, error, sessionID] { reportDeviceAudioFailure(error, sessionID); });
  });
}

void LiveModeController::reportMicrophoneFailure(const Error& error, const QUuid& sessionID) {
  if (activeSessionID_ != sessionID || !store_) return;
  store_->setStatusLine(QStringLiteral("Microphone stopped: ") + error.message);
}

void LiveModeController::reportDeviceAudioFailure(const Error& error, const QUuid& sessionID) {
  if (activeSessionID_ != sessionID || !store_) return;
  store_->setStatusLine(QStringLiteral("Device audio stopped: ") + error.message);
}

void LiveModeController::cancelTasks() {
  // A document's language model being built goes on: it is the next session's too.
  for (auto* task : {&captureSwitchTask_, &processingTask_, &modelLoadTask_}) {
    // Dropping the field does not lose the cancel, since the coroutine holds its own reference to
    // the token.
    if (*task) (*task)->cancel();
    task->reset();
  }
  elapsedTimer_.reset();
  performanceTimer_.reset();
}

void LiveModeController::stop(const std::optional<QString>& message) {
  QPointer<LiveModeStore> store = store_;
  if (!store || store->isStopping()) return;
  if (!parts_.microphone->isRecording() && !parts_.deviceAudio->isRecording() && !isFileSession_ &&
      !store->isRunning()) {
    report(QStringLiteral("No Live Mode session running"));
    return;
  }
  store->setIsStopping(true);
  store->setStatusLine(QStringLiteral("Stopping…"));
  report(QStringLiteral("Live Mode: stopping…"));
  // Read before the state is cleared: the answer depends on isFileSession_, which is reset further
  // down.
  const qint64 elapsed = sessionElapsedMs();
  // Cleared before the inputs stop, so that whatever their stopping posts is taken as stale and
  // not added to the parts.
  activeSessionID_.reset();
  parts_.microphone->stop();
  parts_.microphone->setOnBuffer(nullptr);
  parts_.deviceAudio->stop();
  parts_.deviceAudio->setOnBuffer(nullptr);
  capturedBufferHandler_ = nullptr;
  cancelTasks();
  if (std::exchange(isFileSession_, false)) {
    // The file's task ends its own reading: it finishes the transcriber, keeps the last words and
    // finishes the folder with what was read.
    if (fileTask_) fileTask_->cancel();
    // With nothing passed in, only the panel's part of the stop is done: there is no transcriber
    // to finish, no part to join and no store to close.
    finalizeStop(nullptr, nullptr, {}, elapsed, message);
    return;
  }
  finalizeStop(transcriber_, sessionStore_, audioParts_, elapsed, message);
}

bool LiveModeController::isRecording() const {
  return parts_.microphone->isRecording() || parts_.deviceAudio->isRecording() || isFileSession_;
}

// Returns true when nothing was running or the stop completed, false when the bound ran out first.
bool LiveModeController::stopBeforeExit(Clock::Duration bound) {
  QPointer<LiveModeStore> store = store_;
  if (!store) return true;
  if (!store->isStopping() && !isRecording() && !store->isRunning()) return true;
  // The main loop has ended by now: a loop of our own runs the stop's steps to their end.
  QEventLoop loop;
  bool finished = false;
  // Connected before stop is called, because a stop with nothing to wait for can emit the signal
  // before it returns. The finished flag then keeps the loop from starting; quitting a loop that
  // is not running yet has no effect on a later exec.
  const QMetaObject::Connection done = connect(this, &LiveModeController::stopFinished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  if (!store->isStopping()) stop();
  if (!finished) {
    clock_.schedule(bound, &loop, [&loop] { loop.quit(); });
    loop.exec();
  }
  disconnect(done);
  return finished;
}

// The arguments are held by the coroutine, so the work does not depend on fields that a later
// session may replace. After each wait the controller is checked again, since it may have been
// destroyed.
QCoro::Task<> LiveModeController::finalizeStop(std::shared_ptr<LiveTranscriber> transcriber,
                                               std::shared_ptr<LiveSessionStore> sessionStore,
                                               QList<RecordedAudioPart> parts, qint64 elapsedMs,
                                               std::optional<QString> message) {
  QPointer<LiveModeController> self(this);
  if (transcriber) {
    auto finishing = transcriber->finish();
    co_await finishing;
    if (!self) co_return;
    // Finishing can yield last words; they are stored before the release and before the session
    // store is closed below.
    appendSegment(transcriber->consumeTokenTimings());
    auto releasing = transcriber->release();
    co_await releasing;
    if (!self) co_return;
  }
  bool deleteParts = true;
  if (settings_ && settings_->keepLiveSessionAudio() && sessionStore && !parts.isEmpty()) {
    auto joining = BlockingWork::run([exportAudio = parts_.exportAudio, parts, output = sessionStore->audioURL()] {
      return exportAudio(parts, output);
    });
    const Result<void> joined = co_await joining;
    if (!self) co_return;
    if (joined) {
      sessionStore->manifest().audioFile = QFileInfo(sessionStore->audioURL().toLocalFile()).fileName();
      sessionStore->writeManifest();
    } else {
      // The user asked for the audio: when it cannot be joined the parts stay, in the session's
      // folder, rather than being deleted with the recording.
      (void)keepPartsInFolder(parts, sessionStore->folder());
      deleteParts = false;
      report(QStringLiteral("Couldn't keep session audio: ") + joined.error().message +
             QStringLiteral(" · parts kept in the session folder"));
    }
  }
  // The parts are working files: they go once they are joined, or straight away when the audio is
  // not to be kept.
  if (deleteParts) {
    for (const RecordedAudioPart& part : parts) QFile::remove(part.url.toLocalFile());
  }
  audioParts_.clear();
  if (sessionStore) sessionStore->finish(elapsedMs, LiveSessionManifest::Status::stopped);
  transcriber_.reset();
  if (QPointer<LiveModeStore> store = store_) {
    store->setStatusLine(QStringLiteral("Stopped · ") + liveClockText(elapsedMs));
    store->setPhase(LiveModeStore::Phase::idle);
    store->setIsStopping(false);
    store->setVisible(false);
    store->setExpanded(false);
  }
  report(message.value_or(QStringLiteral("Live Mode stopped")));
  // Emitted last, because stopBeforeExit lets the program go on as soon as it hears this.
  emit stopFinished();
}

Result<void> LiveModeController::keepPartsInFolder(const QList<RecordedAudioPart>& parts, const QUrl& folder) {
  const QDir target(folder.toLocalFile());
  QStringList failed;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    // The name keeps the order and the offset, which the part's own name does not carry: the
    // second part, begun 90 s in, becomes part-2-90000ms.m4a.
    const QString name = QStringLiteral("part-%1-%2ms.m4a").arg(i + 1).arg(parts[i].startMs);
    const QString from = parts[i].url.toLocalFile();
    // A part that cannot be moved stays where it was; it is never deleted here.
    if (QFile::exists(from) && !QFile::rename(from, target.filePath(name))) failed << from;
  }
  if (!failed.isEmpty()) return fail(QStringLiteral("Could not move %1").arg(failed.join(QStringLiteral(", "))));
  return {};
}

// Ends a session that cannot go on: nothing more is transcribed or joined, the parts are deleted
// even when the user keeps audio, and the store is marked interrupted. Without a given duration
// the session clock's is used, which is 0 if no input began to record.
void LiveModeController::abandonSession(std::optional<qint64> durationMs) {
  activeSessionID_.reset();
  parts_.microphone->stop();
  parts_.microphone->setOnBuffer(nullptr);
  parts_.deviceAudio->stop();
  parts_.deviceAudio->setOnBuffer(nullptr);
  capturedBufferHandler_ = nullptr;
  cancelTasks();
  if (store_) store_->setIsStopping(false);
  for (const RecordedAudioPart& part : audioParts_) QFile::remove(part.url.toLocalFile());
  audioParts_.clear();
  if (std::shared_ptr<LiveTranscriber> transcriber = std::exchange(transcriber_, nullptr)) {
    // Released on a later turn; the outcome does not matter to anyone.
    releaseLater(std::move(transcriber));
  }
  if (sessionStore_) {
    sessionStore_->finish(durationMs.value_or(elapsedSinceStartMs()), LiveSessionManifest::Status::interrupted);
    sessionStore_.reset();
  }
}

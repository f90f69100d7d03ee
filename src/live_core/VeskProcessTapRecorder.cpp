/*
 * Records what the default output device plays, through its monitor source, into AAC part files,
 * and hands each usable buffer to a callback. start opens a file and then a stream; after that, a
 * changed default device or a stream ended by the server arrives through the relay and rebuilds
 * the stream, rolling to a new part when the format differs. stateLock_ covers starting, stopping
 * and rebuilding, lock_ the current file and its URL, callbackLock_ the callbacks. Where locks
 * nest, stateLock_ is taken first.
 */
#include "live_core/VeskProcessTapRecorder.h"

#include "live_core/CaptureEventRelay.h"
#include "platform/audio/AacFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

Q_LOGGING_CATEGORY(lcLiveCapture, "com.dovark.tarnwick.live.capture")

Error VeskProcessTapError::make(Case which, int status) {
  const QString number = QString::number(status);
  QString text;
  switch (which) {
    case Case::aggregateFailed: text = QStringLiteral("Couldn’t build the capture device (%1).").arg(number); break;
    case Case::ioProcFailed: text = QStringLiteral("Couldn’t attach to the capture device (%1).").arg(number); break;
    case Case::startFailed: text = QStringLiteral("Couldn’t start device-audio capture (%1).").arg(number); break;
    case Case::tapUnavailable:
      text = QStringLiteral("The sound server wouldn’t open a monitor of the output device.");
      break;
    case Case::noOutputDevice: text = QStringLiteral("No audio output device is available."); break;
    case Case::unsupportedFormat: text = QStringLiteral("The output device uses an unsupported audio format."); break;
  }
  // The case doubles as the error's code, so callers can tell failures apart without reading the
  // text.
  return Error{text, QString::fromLatin1(domain), int(which)};
}

Error VeskProcessTapError::fromStreamFailure(const CaptureStreamFailure& failure) {
  switch (failure.stage) {
    case CaptureStreamFailure::Stage::create: return make(Case::aggregateFailed, failure.code);
    case CaptureStreamFailure::Stage::connect: return make(Case::ioProcFailed, failure.code);
    case CaptureStreamFailure::Stage::ready: return make(Case::startFailed, failure.code);
  }
  // A stage the switch doesn't name counts as a failed start.
  return make(Case::startFailed, failure.code);
}

// Shares the code of startFailed but has its own text, as there is no status number to show.
Error VeskProcessTapError::endedByServer() {
  return Error{QStringLiteral("The sound server ended device-audio capture again right after it was resumed."),
               QString::fromLatin1(domain), int(Case::startFailed)};
}

VeskProcessTapRecorder::VeskProcessTapRecorder(std::shared_ptr<CaptureBackend> backend,
                                               std::function<double()> mediaClock)
    : backend_(std::move(backend)),
      mediaClock_(std::move(mediaClock)),
      controlThread_(std::make_unique<QThread>()),
      controlContext_(std::make_unique<QObject>()) {
  controlThread_->setObjectName(QStringLiteral("com.dovark.tarnwick.live.tap-control"));
  // Work queued to this object runs on the control thread, so it is moved there before the relay
  // is built on it.
  controlContext_->moveToThread(controlThread_.get());
  controlThread_->start();
  relay_ = std::make_unique<CaptureEventRelay>(controlContext_.get());
}

VeskProcessTapRecorder::~VeskProcessTapRecorder() {
  // The order matters: stop ends the stream and the listener, the relay is disconnected, and the
  // thread is joined before the members go, because the posted handlers hold a bare pointer to
  // this recorder. The destructor must not run on the control thread, which can't wait for itself.
  stop();
  relay_->disconnect();
  controlThread_->quit();
  controlThread_->wait();
}

// Opens a real recording with a callback that ignores the audio, since a listed monitor may still
// refuse to open. The trial stream is dropped on return.
bool VeskProcessTapRecorder::isSupported(CaptureBackend& backend) {
  const auto sink = backend.defaultSinkName();
  if (!sink) return false;
  const auto monitor = backend.source(monitorSourceName(*sink));
  if (!monitor) return false;
  auto opened = backend.openRecord(
      monitor->name, monitor->format, [](const CapturedAudio&) {}, nullptr);
  return opened.has_value();
}

QUrl VeskProcessTapRecorder::derivedPartURL(const QUrl& base, qint64 index) {
  const QString path = base.toLocalFile();
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  // The extra 1 takes off the dot: "device-audio.m4a" with index 2 gives "device-audio-2.m4a".
  // Only the last suffix counts, so "a.b.m4a" gives "a.b-2.m4a".
  const QString name = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
  QString part = name + QLatin1Char('-') + QString::number(index);
  if (!suffix.isEmpty()) part += QLatin1Char('.') + suffix;
  return QUrl::fromLocalFile(info.dir().filePath(part));
}

void VeskProcessTapRecorder::setOnBuffer(BufferCallback callback) {
  std::lock_guard lock(callbackLock_);
  onBuffer_ = std::move(callback);
}

void VeskProcessTapRecorder::setOnRouteChange(UrlCallback callback) {
  std::lock_guard lock(callbackLock_);
  onRouteChange_ = std::move(callback);
}

void VeskProcessTapRecorder::setOnFailure(FailureCallback callback) {
  std::lock_guard lock(callbackLock_);
  onFailure_ = std::move(callback);
}

void VeskProcessTapRecorder::setNextPartURL(PartUrlCallback callback) {
  std::lock_guard lock(callbackLock_);
  nextPartURL_ = std::move(callback);
}

void VeskProcessTapRecorder::waitForControlThread() {
  // The empty call waits its turn in the queue, so this returns once work queued earlier at the
  // same priority has run. Calling it on the control thread would deadlock.
  QMetaObject::invokeMethod(
      controlContext_.get(), [] {}, Qt::BlockingQueuedConnection);
}

Result<void> VeskProcessTapRecorder::start(const QUrl& destination) {
  std::lock_guard state(stateLock_);
  // Starting twice succeeds but keeps the first destination.
  if (isRecording_) return {};
  destination_ = destination;
  partIndex_ = 0;
  lastBuffer_.clear();
  mayRebuildAfterEnd_ = true;
  auto uid = defaultOutputDeviceUID();
  auto built = uid ? buildTap(*uid) : Result<void>(std::unexpected(uid.error()));
  if (!built) {
    // Nothing of a failed attempt may stay behind: a later start, or the fallback at the same
    // URL, would otherwise write into this attempt's file.
    tearDownTap();
    closePartFile();
    destination_.clear();
    return built;
  }
  isRecording_ = true;
  observeDefaultOutput();
  return {};
}

void VeskProcessTapRecorder::stop() {
  std::lock_guard state(stateLock_);
  // Cleared first, so a handler waiting for stateLock_ finds recording over and returns without
  // rebuilding.
  isRecording_ = false;
  removeDefaultOutputListener();
  tearDownTap();
  closePartFile();
  destination_.clear();
  lastBuffer_.clear();
}

Result<QString> VeskProcessTapRecorder::defaultOutputDeviceUID() {
  const auto sink = backend_->defaultSinkName();
  if (!sink || sink->isEmpty())
    return std::unexpected(VeskProcessTapError::make(VeskProcessTapError::Case::noOutputDevice));
  return *sink;
}

Result<void> VeskProcessTapRecorder::buildTap(const QString& outputDeviceUID) {
  const auto monitor = backend_->source(monitorSourceName(outputDeviceUID));
  if (!monitor) return std::unexpected(VeskProcessTapError::make(VeskProcessTapError::Case::tapUnavailable));
  const CaptureFormat format = monitor->format;
  // The file writer takes a whole sample rate, so a fractional one is refused: 44100.5 becomes
  // 44100 as an int and no longer equals itself.
  if (format.channels <= 0 || format.sampleRate <= 0 || format.sampleRate != double(int(format.sampleRate))) {
    return std::unexpected(VeskProcessTapError::make(VeskProcessTapError::Case::unsupportedFormat));
  }
  // The file comes before the stream, so the first buffer already has somewhere to go.
  if (auto opened = openPartFile(format); !opened) return opened;
  // Each stream's end handler carries its own number. A late notice from a replaced stream no
  // longer matches and is ignored by handleTapEnded.
  const quint64 generation = ++streamGeneration_;
  auto ended = relay_->poster([this, generation] { handleTapEnded(generation); });
  auto stream = backend_->openRecord(
      monitor->name, format, [this](const CapturedAudio& buffer) { handleInput(buffer); }, std::move(ended));
  if (!stream) return std::unexpected(VeskProcessTapError::fromStreamFailure(stream.error()));
  stream_ = std::move(*stream);
  activeDeviceUID_ = outputDeviceUID;
  return {};
}

Result<void> VeskProcessTapRecorder::openPartFile(CaptureFormat format) {
  {
    std::lock_guard lock(lock_);
    if (file_) {
      // A new device with the same rate and channel count goes on in the current file; only a
      // change of format needs another part.
      if (file_->sampleRate() == int(format.sampleRate) && file_->channels() == format.channels) return {};
      ++partIndex_;
      qCInfo(lcLiveCapture, "tap format changed: rolling to part %ld", long(partIndex_));
    } else if (partIndex_ > 0) {
      ++partIndex_;
    }
  }
  QUrl url = destination_;
  if (partIndex_ > 0) {
    PartUrlCallback choose;
    {
      std::lock_guard lock(callbackLock_);
      // Copied so that it runs without callbackLock_ and may set callbacks itself. stateLock_ is
      // still held by start or the rebuild while it runs.
      choose = nextPartURL_;
    }
    std::optional<QUrl> chosen = choose ? choose(partIndex_) : std::nullopt;
    url = chosen ? *chosen : derivedPartURL(destination_, partIndex_);
  }
  // Created before the swap: if this fails, file_ still holds the old part, which the caller then
  // closes.
  auto created = AacFileWriter::create(url.toLocalFile(), int(format.sampleRate), format.channels);
  if (!created) return std::unexpected(created.error());
  std::unique_ptr<AacFileWriter> previous;
  {
    std::lock_guard lock(lock_);
    previous = std::exchange(file_, std::move(*created));
    fileUrl_ = url;
  }
  if (previous) (void)previous->close();  // finished outside the lock; the audio thread never waits for it
  return {};
}

void VeskProcessTapRecorder::handleInput(const CapturedAudio& buffer) {
  if (buffer.frameLength <= 0 || !buffer.hasFloatSamples()) return;
  lastBuffer_.mark(mediaClock_());
  // Delivered audio earns the stream another rebuild. Reading first avoids a write for every
  // buffer.
  if (!mayRebuildAfterEnd_.load(std::memory_order_relaxed)) mayRebuildAfterEnd_ = true;
  {
    // A buffer whose channel count differs from the file's is not written but still reaches the
    // callback below.
    std::lock_guard lock(lock_);
    // A write error only loses this buffer; capture goes on.
    if (file_ && file_->channels() == buffer.channelCount) (void)file_->write(buffer);
  }
  BufferCallback callback;
  {
    std::lock_guard lock(callbackLock_);
    callback = onBuffer_;
  }
  if (callback) callback(buffer);
}

void VeskProcessTapRecorder::observeDefaultOutput() {
  // Leaves at most one listener registered, even when an earlier recording ended by failure and
  // left its own behind.
  removeDefaultOutputListener();
  auto post = relay_->poster([this] { handleDefaultOutputChange(); });
  listenerId_ = backend_->addEventListener([post](CaptureEvent event) {
    // The default sink is a server property; a sink event can also mean it went away.
    if (event == CaptureEvent::server || event == CaptureEvent::sink) post();
  });
}

void VeskProcessTapRecorder::removeDefaultOutputListener() {
  if (!listenerId_) return;
  backend_->removeEventListener(*listenerId_);
  listenerId_.reset();
}

void VeskProcessTapRecorder::handleDefaultOutputChange() {
  std::optional<QUrl> routed;
  std::optional<Error> failure;
  {
    std::lock_guard state(stateLock_);
    if (!isRecording_) return;
    const auto uid = defaultOutputDeviceUID();
    // Without a readable device the current stream is left running, unlike in handleTapEnded,
    // where the stream is already gone and recording has to end.
    if (!uid) {
      qCWarning(lcLiveCapture, "default output changed but no device could be read");
      return;
    }
    // These events also come for other reasons, so an unchanged device keeps its stream.
    if (activeDeviceUID_ && *activeDeviceUID_ == *uid) return;
    qCInfo(lcLiveCapture, "default output device changed: rebuilding the tap");
    const auto rebuilt = rebuildLocked(*uid);
    if (rebuilt) {
      routed = *rebuilt;
    } else {
      failure = rebuilt.error();
    }
  }
  reportRebuild(routed, failure);
}

void VeskProcessTapRecorder::handleTapEnded(quint64 generation) {
  std::optional<QUrl> routed;
  std::optional<Error> failure;
  {
    std::lock_guard state(stateLock_);
    if (!isRecording_ || generation != streamGeneration_) return;
    // Takes the one permitted rebuild. The first end finds true and rebuilds; if the new stream
    // ends before handleInput sees a usable buffer, this finds false and recording stops, which
    // prevents an endless loop of rebuilds.
    if (!mayRebuildAfterEnd_.exchange(false)) {
      qCWarning(lcLiveCapture, "the sound server ended the tap again before it delivered audio");
      tearDownTap();
      isRecording_ = false;
      closePartFile();
      failure = VeskProcessTapError::endedByServer();
    } else {
      qCInfo(lcLiveCapture, "the sound server ended the tap: rebuilding it");
      if (const auto uid = defaultOutputDeviceUID(); !uid) {
        tearDownTap();
        isRecording_ = false;
        closePartFile();
        failure = uid.error();
      } else if (const auto rebuilt = rebuildLocked(*uid)) {
        routed = *rebuilt;
      } else {
        failure = rebuilt.error();
      }
    }
  }
  reportRebuild(routed, failure);
}

// The caller must hold stateLock_. A failure ends the recording and closes the file but leaves the
// listener registered; its handler then returns early because isRecording_ is false. On success
// the URL is that of the current part, which is the earlier one when the format stayed the same.
std::expected<std::optional<QUrl>, Error> VeskProcessTapRecorder::rebuildLocked(const QString& outputDeviceUID) {
  tearDownTap();
  if (auto built = buildTap(outputDeviceUID); !built) {
    qCWarning(lcLiveCapture, "tap rebuild failed: %s", qUtf8Printable(built.error().message));
    isRecording_ = false;
    closePartFile();
    return std::unexpected(built.error());
  }
  std::lock_guard lock(lock_);
  return file_ ? std::optional<QUrl>(fileUrl_) : std::nullopt;
}

void VeskProcessTapRecorder::reportRebuild(const std::optional<QUrl>& routed, const std::optional<Error>& failure) {
  // Called without the recorder's locks, so a callback may stop the recorder.
  UrlCallback onRouteChange;
  FailureCallback onFailure;
  {
    std::lock_guard lock(callbackLock_);
    onRouteChange = onRouteChange_;
    onFailure = onFailure_;
  }
  if (routed && onRouteChange) onRouteChange(*routed);
  if (failure && onFailure) onFailure(*failure);
}

void VeskProcessTapRecorder::tearDownTap() {
  stream_.reset();
  activeDeviceUID_.reset();
}

void VeskProcessTapRecorder::closePartFile() {
  std::unique_ptr<AacFileWriter> closing;
  {
    std::lock_guard lock(lock_);
    // Moved out under the lock and closed after it, so handleInput finds no file instead of
    // waiting for the close. With no file open this does nothing, which lets failed starts and
    // repeated stops call it.
    closing = std::move(file_);
    fileUrl_.clear();
  }
  if (closing) (void)closing->close();
}

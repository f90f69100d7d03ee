/*
 * Records what the computer plays into a file and hands the buffers to a callback, with a second
 * path for when the first cannot start. SystemAudioRecorder::start tries the tap, then
 * ScreenCaptureAudioRecorder, and both get the same wrapped callback, which stamps the buffer's
 * arrival before passing it on. pathLock_ covers starting and stopping; usingFallback_ and
 * stopRequested_ are atomic because they are also read outside it.
 */
#include "live_core/SystemAudioRecorder.h"

#include "platform/audio/AacFileWriter.h"

ScreenCaptureAudioRecorder::ScreenCaptureAudioRecorder(std::shared_ptr<CaptureBackend> backend)
    : backend_(std::move(backend)), state_(std::make_shared<State>()) {}

ScreenCaptureAudioRecorder::~ScreenCaptureAudioRecorder() { stop(); }

void ScreenCaptureAudioRecorder::setOnBuffer(VeskProcessTapRecorder::BufferCallback callback) {
  std::lock_guard lock(state_->lock);
  state_->onBuffer = std::move(callback);
}

Result<void> ScreenCaptureAudioRecorder::start(const QUrl& url) {
  if (state_->recording) return {};
  auto created = AacFileWriter::create(url.toLocalFile(), int(format.sampleRate), format.channels);
  if (!created) return std::unexpected(created.error());
  {
    // The file is in place before the stream opens, so it is ready by the time the handler lets
    // buffers through.
    std::lock_guard lock(state_->lock);
    state_->file = std::move(*created);
  }
  // Captures the shared state and not `this`, so a buffer that arrives late does not touch a
  // destroyed recorder.
  auto onBuffer = [state = state_](const CapturedAudio& buffer) {
    if (!state->recording || buffer.frameLength <= 0 || !buffer.hasFloatSamples()) return;
    VeskProcessTapRecorder::BufferCallback callback;
    {
      std::lock_guard lock(state->lock);
      if (state->file) (void)state->file->write(buffer);  // a lost buffer does not end capture
      // Copied under the lock but called after it is released, so the callback may itself call
      // setOnBuffer without a deadlock.
      callback = state->onBuffer;
    }
    if (callback) callback(buffer);
  };
  // Only the flag changes here; the file stays open until stop() closes it.
  auto ended = [state = state_] { state->recording = false; };
  auto stream = backend_->openRecord(QString::fromLatin1(monitorSource), format, onBuffer, ended);
  if (!stream) {
    closeFile();
    return std::unexpected(VeskProcessTapError::fromStreamFailure(stream.error()));
  }
  stream_ = std::move(*stream);
  state_->recording = true;
  return {};
}

void ScreenCaptureAudioRecorder::stop() {
  // The stream goes first so that buffers cease before the file is closed. One still being handled
  // either finishes its write under the lock or finds no file.
  stream_.reset();
  state_->recording = false;
  closeFile();
}

void ScreenCaptureAudioRecorder::closeFile() {
  std::unique_ptr<AacFileWriter> closing;
  {
    std::lock_guard lock(state_->lock);
    // Taken out under the lock and closed outside it, so a handler does not wait while the file is
    // finished.
    closing = std::move(state_->file);
  }
  if (closing) (void)closing->close();
}

SystemAudioRecorder::SystemAudioRecorder(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock)
    : backend_(std::move(backend)),
      mediaClock_(std::move(mediaClock)),
      tap_(std::make_unique<VeskProcessTapRecorder>(backend_, mediaClock_)),
      // Made at once, so no thread ever makes it while another reads it.
      screenCapture_(std::make_unique<ScreenCaptureAudioRecorder>(backend_)) {}

SystemAudioRecorder::~SystemAudioRecorder() { stop(); }

void SystemAudioRecorder::setOnBuffer(VeskProcessTapRecorder::BufferCallback callback) {
  // Each path guards its own callback; a start under way is not waited for.
  if (!callback) {
    tap_->setOnBuffer(nullptr);
    screenCapture_->setOnBuffer(nullptr);
    return;
  }
  auto forward = [stamp = lastBuffer_, clock = mediaClock_,
                  callback = std::move(callback)](const CapturedAudio& buffer) {
    // Stamped before the callback runs, so a slow callback does not make the buffer look late.
    stamp->mark(clock());
    callback(buffer);
  };
  tap_->setOnBuffer(forward);
  screenCapture().setOnBuffer(forward);
}

void SystemAudioRecorder::setOnRouteChange(VeskProcessTapRecorder::UrlCallback callback) {
  tap_->setOnRouteChange(std::move(callback));
}

void SystemAudioRecorder::setOnFailure(VeskProcessTapRecorder::FailureCallback callback) {
  tap_->setOnFailure(std::move(callback));
}

Result<void> SystemAudioRecorder::start(const QUrl& url) {
  Result<void> started;
  {
    const std::lock_guard lock(pathLock_);
    // Forgets the previous recording's stamp before either path can deliver a new one.
    lastBuffer_->clear();
    if (tap_->start(url)) {
      usingFallback_ = false;
    } else {
      usingFallback_ = true;
      started = screenCapture().start(url);
    }
  }
  // A stop asked while the sound server was answering is done now.
  if (stopRequested_) {
    const std::lock_guard lock(pathLock_);
    // The exchange lets just one side carry out a request: if stop() got the lock first and has
    // already done it, this sees false and start returns its own result.
    if (stopRequested_.exchange(false)) {
      stopLocked();
      return fail(QStringLiteral("Device audio was stopped while it started."));
    }
  }
  return started;
}

void SystemAudioRecorder::stop() {
  // Set before the lock is tried. A start reads the flag after it leaves its first locked block,
  // so if that block makes the try fail, the request is still seen.
  stopRequested_ = true;
  std::unique_lock lock(pathLock_, std::try_to_lock);
  // A start is waiting on the sound server: it stops what it started as it ends.
  if (!lock.owns_lock()) return;
  if (stopRequested_.exchange(false)) stopLocked();
}

void SystemAudioRecorder::stopLocked() {
  tap_->stop();
  if (usingFallback_) screenCapture_->stop();
  usingFallback_ = false;
  // With the stamp gone, the stopped recording's last buffer is no longer reported by
  // lastBuffer().
  lastBuffer_->clear();
}

bool SystemAudioRecorder::isRecording() const {
  // Reads only flags and does not take pathLock_, which a start holds while it waits for the sound
  // server.
  if (usingFallback_) return screenCapture_->isRecording();
  return tap_->isRecording();
}

bool SystemAudioRecorder::isUsingScreenCapture() const { return usingFallback_ && screenCapture_->isRecording(); }

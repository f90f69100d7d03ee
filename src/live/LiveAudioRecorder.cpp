/*
 * Keeps a capture stream open on the default source and writes its buffers to an AAC file, moving
 * to a new file when the rate or channel count changes. start and the change handler share
 * configureAndStartEngine, which settles the file before it opens the stream. From then on
 * handleBuffer runs on the backend's thread, writing under lock_ and handing the buffer on. Only
 * file_ is guarded by that lock; the remaining state belongs to the recorder's own thread, apart
 * from the buffer time.
 */
#include "live/LiveAudioRecorder.h"

#include "live_core/CaptureEventRelay.h"
#include "live_core/VeskProcessTapRecorder.h"
#include "platform/audio/AacFileWriter.h"

Error LiveAudioRecorderError::make(Case) {
  return Error{QStringLiteral("No microphone input is available."), QString::fromLatin1(domain), 0};
}

LiveAudioRecorder::LiveAudioRecorder(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock)
    : backend_(std::move(backend)),
      mediaClock_(std::move(mediaClock)),
      relay_(std::make_unique<CaptureEventRelay>(&context_)) {}

LiveAudioRecorder::~LiveAudioRecorder() {
  relay_->disconnect();
  stop();
}

Result<void> LiveAudioRecorder::start(const QUrl& destination) {
  if (isRecording_) return {};
  url_ = destination;
  partIndex_ = 0;
  lastBuffer_.clear();
  if (auto configured = configureAndStartEngine(); !configured) {
    // A failed attempt keeps neither its stream nor its file, so the next start writes to its own
    // destination.
    stream_.reset();
    activeSource_.reset();
    closePartFile();
    url_.reset();
    return configured;
  }
  // Reached only after a successful start, so a failed one leaves no listener that could reopen
  // the stream.
  observeConfigurationChanges();
  isRecording_ = true;
  return {};
}

Result<void> LiveAudioRecorder::configureAndStartEngine() {
  if (!url_) return fail(QStringLiteral("The recording has no file to write to."));
  const auto input = backend_->defaultSource();
  if (!input || input->format.channels <= 0 || input->format.sampleRate <= 0) {
    return std::unexpected(LiveAudioRecorderError::make(LiveAudioRecorderError::Case::noInputFormat));
  }
  bool keep = false;
  {
    // A new source with the same rate and channel count goes on in the open file: 48000 Hz mono to
    // 48000 Hz mono keeps it, 44100 Hz mono starts another part.
    std::lock_guard lock(lock_);
    keep = file_ && file_->sampleRate() == int(input->format.sampleRate) && file_->channels() == input->format.channels;
  }
  if (!keep) {
    // The first file takes the destination itself and leaves partIndex_ at 1, so it is not
    // reported below. The next has n = 1, gets a derived name and leaves 2, which is reported.
    const qint64 n = partIndex_++;
    const QUrl partUrl = n == 0 ? *url_ : VeskProcessTapRecorder::derivedPartURL(*url_, n);
    auto created = AacFileWriter::create(partUrl.toLocalFile(), int(input->format.sampleRate), input->format.channels);
    if (!created) return std::unexpected(created.error());
    std::unique_ptr<AacFileWriter> previous;
    {
      // Only the swap happens under the lock. The old file is closed after it, so handleBuffer
      // does not wait for the close.
      std::lock_guard lock(lock_);
      previous = std::exchange(file_, std::move(*created));
    }
    if (previous) (void)previous->close();
    if (partIndex_ >= 2 && onPartRolled) onPartRolled(partUrl);
  }
  stream_.reset();
  // Opened after the file is in place, since buffers can arrive at once and would otherwise be
  // missing from the recording.
  auto stream = backend_->openRecord(
      input->name, input->format, [this](const CapturedAudio& buffer) { handleBuffer(buffer); }, nullptr);
  if (!stream) {
    return fail(
        QStringLiteral("The microphone could not be started (sound server error %1).").arg(stream.error().code));
  }
  stream_ = std::move(*stream);
  activeSource_ = input;
  return {};
}

void LiveAudioRecorder::handleBuffer(const CapturedAudio& buffer) {
  // Marked for every buffer, even one that is not written, so it shows that capture is alive and
  // not that the file grows.
  lastBuffer_.mark(mediaClock_());
  {
    std::lock_guard lock(lock_);
    // A buffer that cannot be written is only missing from the file; capture goes on.
    if (file_ && buffer.hasFloatSamples() && file_->channels() == buffer.channelCount) (void)file_->write(buffer);
  }
  if (onBuffer) onBuffer(buffer);
}

void LiveAudioRecorder::observeConfigurationChanges() {
  if (configurationObserver_) return;
  auto post = relay_->poster([this] { handleConfigurationChange(); });
  // The listener only posts, because the handler changes stream_ and url_, which the recorder's
  // thread owns.
  configurationObserver_ = backend_->addEventListener([post](CaptureEvent event) {
    if (event == CaptureEvent::server || event == CaptureEvent::source) post();
  });
}

void LiveAudioRecorder::handleConfigurationChange() {
  if (!url_) return;
  // The server reports every volume or port change too; only another default source or another
  // format needs the stream opened again.
  const auto input = backend_->defaultSource();
  // After a failed restart activeSource_ is empty, so this test cannot match and the next server
  // or source event tries again.
  if (input && activeSource_ && input->name == activeSource_->name && input->format == activeSource_->format) return;
  stream_.reset();
  activeSource_.reset();
  // A failure here does not end the recording: url_, the open part and isRecording_ stay until
  // stop is called.
  if (auto configured = configureAndStartEngine(); !configured && onFailure) onFailure(configured.error());
}

void LiveAudioRecorder::stop() {
  if (configurationObserver_) {
    backend_->removeEventListener(*configurationObserver_);
    configurationObserver_.reset();
  }
  if (!isRecording_) return;
  stream_.reset();
  activeSource_.reset();
  closePartFile();
  url_.reset();
  lastBuffer_.clear();
  isRecording_ = false;
}

void LiveAudioRecorder::closePartFile() {
  std::unique_ptr<AacFileWriter> closing;
  {
    // Taken out under the lock, so a late buffer finds no file and is not written to one being
    // closed.
    std::lock_guard lock(lock_);
    closing = std::move(file_);
  }
  if (closing) (void)closing->close();
}

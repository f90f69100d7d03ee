#pragma once

#include "base/CapturedAudio.h"
#include "base/Error.h"
#include "live_core/CaptureHealth.h"
#include "platform/audio/CaptureBackend.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AacFileWriter;
class CaptureEventRelay;

// Why the microphone could not be recorded; Error::domain is `domain`.
struct LiveAudioRecorderError {
  enum class Case { noInputFormat };
  static constexpr const char* domain = "LiveAudioRecorderError";
  static Error make(Case which);
};

// Records the default source (the microphone) into AAC part files while a live session runs.
// When the default source or its format changes, the stream is opened again; another rate or
// channel count continues in the next part file, reported through onPartRolled. Start, stop and
// the change handling run on the thread that made the recorder (the main thread); buffers and
// onBuffer on the backend's thread.
class LiveAudioRecorder {
 public:
  // mediaClock: monotonic seconds, readable from any thread.
  LiveAudioRecorder(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock);
  ~LiveAudioRecorder();
  LiveAudioRecorder(const LiveAudioRecorder&) = delete;
  LiveAudioRecorder& operator=(const LiveAudioRecorder&) = delete;

  // Starts into part 0 at `destination`; does nothing while recording. A failure leaves no stream
  // and no open file behind.
  Result<void> start(const QUrl& destination);
  // Always safe.
  void stop();

  bool isRecording() const { return isRecording_; }
  const CaptureTimestamp& lastBuffer() const { return lastBuffer_; }

  std::function<void(const CapturedAudio&)> onBuffer;  // set before start; called on the backend's thread
  std::function<void(const QUrl&)> onPartRolled;       // every part after the first
  std::function<void(const Error&)> onFailure;         // a restart after a change failed

 private:
  Result<void> configureAndStartEngine();
  void observeConfigurationChanges();
  void handleConfigurationChange();
  void handleBuffer(const CapturedAudio& buffer);
  void closePartFile();

  std::shared_ptr<CaptureBackend> backend_;
  std::function<double()> mediaClock_;
  QObject context_;
  std::unique_ptr<CaptureEventRelay> relay_;
  std::mutex lock_;  // file_
  std::unique_ptr<AacFileWriter> file_;
  std::unique_ptr<CaptureStream> stream_;
  std::optional<CaptureSource> activeSource_;
  std::optional<QUrl> url_;
  qint64 partIndex_ = 0;
  std::optional<int> configurationObserver_;
  bool isRecording_ = false;
  CaptureTimestamp lastBuffer_;
};

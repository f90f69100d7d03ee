#pragma once

#include "live_core/VeskProcessTapRecorder.h"

#include <memory>

// The plainer way to record what the computer plays: one stream on the server's default monitor
// at a fixed 48000 Hz stereo (the server converts to it), one file, no rebuilds. Buffers that
// arrive before the start has completed are dropped; when the server ends the stream,
// isRecording() turns false and nothing else happens.
class ScreenCaptureAudioRecorder {
 public:
  static constexpr CaptureFormat format{48000, 2};
  static constexpr const char* monitorSource = "@DEFAULT_MONITOR@";

  explicit ScreenCaptureAudioRecorder(std::shared_ptr<CaptureBackend> backend);
  ~ScreenCaptureAudioRecorder();
  ScreenCaptureAudioRecorder(const ScreenCaptureAudioRecorder&) = delete;
  ScreenCaptureAudioRecorder& operator=(const ScreenCaptureAudioRecorder&) = delete;

  // Does nothing while recording. A failure leaves no stream and no open file.
  Result<void> start(const QUrl& url);
  void stop();
  bool isRecording() const { return state_->recording.load(); }
  void setOnBuffer(VeskProcessTapRecorder::BufferCallback callback);

 private:
  // Shared with the stream's handlers, which may outlive a stop by one buffer.
  struct State {
    std::atomic<bool> recording = false;
    std::mutex lock;  // file and onBuffer
    std::unique_ptr<AacFileWriter> file;
    VeskProcessTapRecorder::BufferCallback onBuffer;
  };
  void closeFile();

  std::shared_ptr<CaptureBackend> backend_;
  std::shared_ptr<State> state_;
  std::unique_ptr<CaptureStream> stream_;
};

// The one object that records device audio: the sink-monitor recorder first, the plainer
// default-monitor recorder when that cannot start. Both write the file at the URL given to start
// and hand every buffer to onBuffer, stamping lastBuffer first. Start (which waits on the sound
// server) may run on a worker: isRecording never waits for it, and a stop asked meanwhile is done
// by the start itself as it ends (which then fails).
class SystemAudioRecorder {
 public:
  SystemAudioRecorder(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock);
  ~SystemAudioRecorder();
  SystemAudioRecorder(const SystemAudioRecorder&) = delete;
  SystemAudioRecorder& operator=(const SystemAudioRecorder&) = delete;

  // The first path's error is dropped; only the fallback's reaches the caller.
  Result<void> start(const QUrl& url);
  // Always safe; never waits for a start under way.
  void stop();

  bool isRecording() const;
  bool isUsingScreenCapture() const;
  const CaptureTimestamp& lastBuffer() const { return *lastBuffer_; }

  // Installed on both paths; clearing it clears both.
  void setOnBuffer(VeskProcessTapRecorder::BufferCallback callback);
  // Only the first path reports route changes and failures.
  void setOnRouteChange(VeskProcessTapRecorder::UrlCallback callback);
  void setOnFailure(VeskProcessTapRecorder::FailureCallback callback);

  VeskProcessTapRecorder& tap() { return *tap_; }

 private:
  ScreenCaptureAudioRecorder& screenCapture() { return *screenCapture_; }
  void stopLocked();

  std::shared_ptr<CaptureBackend> backend_;
  std::function<double()> mediaClock_;
  std::unique_ptr<VeskProcessTapRecorder> tap_;
  std::unique_ptr<ScreenCaptureAudioRecorder> screenCapture_;
  std::mutex pathLock_;  // start and stop
  std::atomic<bool> usingFallback_ = false;
  std::atomic<bool> stopRequested_ = false;
  // Shared with the forwarder, which runs on the capture threads.
  std::shared_ptr<CaptureTimestamp> lastBuffer_ = std::make_shared<CaptureTimestamp>();
};

/*
 * Puts the microphone and device-audio recorders behind the interfaces that the live controller
 * drives. Calls and callbacks go straight through to the recorder, with one exception: the
 * device-audio start runs on a pool thread and is awaited. That difference decides ownership, as
 * the microphone recorder is a plain member while the device recorder is shared with the worker
 * that starts it.
 */
#include "live/LiveCaptureInputs.h"

#include "base/HopJitter.h"
#include "live/LiveAudioRecorder.h"
#include "live_core/SystemAudioRecorder.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace {
class RecorderMicrophoneInput final : public LiveMicrophoneInput {
 public:
  RecorderMicrophoneInput(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock)
      : recorder_(std::move(backend), std::move(mediaClock)) {}

  // Runs on the caller's thread and returns once the stream is open or has failed.
  Result<void> start(const QUrl& url) override { return recorder_.start(url); }
  void stop() override { recorder_.stop(); }
  bool isRecording() const override { return recorder_.isRecording(); }
  std::optional<double> lastBufferUptime() const override { return recorder_.lastBuffer().uptime(); }
  // Stored in a plain field that the capture thread reads without a lock, so it has to be set
  // before start.
  void setOnBuffer(std::function<void(const CapturedAudio&)> callback) override {
    recorder_.onBuffer = std::move(callback);
  }
  void setOnPartRolled(std::function<void(const QUrl&)> callback) override {
    recorder_.onPartRolled = std::move(callback);
  }
  void setOnFailure(std::function<void(const Error&)> callback) override { recorder_.onFailure = std::move(callback); }

 private:
  // Destroyed together with the input, and its destructor stops a recording that is still running.
  LiveAudioRecorder recorder_;
};

class RecorderDeviceAudioInput final : public LiveDeviceAudioInput {
 public:
  RecorderDeviceAudioInput(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock)
      : recorder_(std::make_shared<SystemAudioRecorder>(std::move(backend), std::move(mediaClock))) {}

  QCoro::Task<Result<void>> start(QUrl url) override {
    // Opening the streams and the file waits on the sound server: a worker waits, not the window.
    // The worker holds the recorder, so an input gone meanwhile leaves it to finish there.
    QFuture<Result<void>> starting =
        QtConcurrent::run(HopJitter::around([recorder = recorder_, url] { return recorder->start(url); }));
    // From here on only the local result is used and no member, so resuming does not depend on the
    // input's state.
    Result<void> started = co_await starting;
    co_return started;
  }
  void stop() override { recorder_->stop(); }
  bool isRecording() const override { return recorder_->isRecording(); }
  std::optional<double> lastBufferUptime() const override { return recorder_->lastBuffer().uptime(); }
  void setOnBuffer(std::function<void(const CapturedAudio&)> callback) override {
    recorder_->setOnBuffer(std::move(callback));
  }
  void setOnRouteChange(std::function<void(const QUrl&)> callback) override {
    recorder_->setOnRouteChange(std::move(callback));
  }
  void setOnFailure(std::function<void(const Error&)> callback) override {
    recorder_->setOnFailure(std::move(callback));
  }

 private:
  // While a start is running the worker has a share too, so the last one may be released on the
  // pool's thread instead of the main thread.
  std::shared_ptr<SystemAudioRecorder> recorder_;
};
}  // namespace

// Opens no stream or file; that waits for start. The clock is called on the capture thread for
// each buffer, so it must be readable from there.
std::unique_ptr<LiveMicrophoneInput> makeMicrophoneInput(std::shared_ptr<CaptureBackend> backend,
                                                         std::function<double()> mediaClock) {
  return std::make_unique<RecorderMicrophoneInput>(std::move(backend), std::move(mediaClock));
}

std::unique_ptr<LiveDeviceAudioInput> makeDeviceAudioInput(std::shared_ptr<CaptureBackend> backend,
                                                           std::function<double()> mediaClock) {
  return std::make_unique<RecorderDeviceAudioInput>(std::move(backend), std::move(mediaClock));
}

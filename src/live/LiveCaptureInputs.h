#pragma once

#include "base/CapturedAudio.h"
#include "base/Error.h"
#include "live_core/CaptureHealth.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CaptureBackend;
class LiveAudioRecorder;
class SystemAudioRecorder;

// The two recorders as the live controller drives them, so tests can drive it with fakes. Start,
// stop and the setters run on the main thread; onBuffer is called on a capture thread, the other
// callbacks on any thread (the controller hops to the main thread itself).
class LiveMicrophoneInput {
 public:
  virtual ~LiveMicrophoneInput() = default;
  // Records into part 0 at `url`; does nothing while recording.
  virtual Result<void> start(const QUrl& url) = 0;
  virtual void stop() = 0;
  virtual bool isRecording() const = 0;
  // Media-clock time of the last buffer; none before the first.
  virtual std::optional<double> lastBufferUptime() const = 0;
  virtual void setOnBuffer(std::function<void(const CapturedAudio&)> callback) = 0;
  virtual void setOnPartRolled(std::function<void(const QUrl&)> callback) = 0;
  virtual void setOnFailure(std::function<void(const Error&)> callback) = 0;
};

class LiveDeviceAudioInput {
 public:
  virtual ~LiveDeviceAudioInput() = default;
  // Completes on the main thread once the recorder runs or has failed; the start itself, which
  // waits on the sound server, runs off the main thread.
  virtual QCoro::Task<Result<void>> start(QUrl url) = 0;
  virtual void stop() = 0;
  virtual bool isRecording() const = 0;
  virtual std::optional<double> lastBufferUptime() const = 0;
  virtual void setOnBuffer(std::function<void(const CapturedAudio&)> callback) = 0;
  virtual void setOnRouteChange(std::function<void(const QUrl&)> callback) = 0;
  virtual void setOnFailure(std::function<void(const Error&)> callback) = 0;
};

// The sound server's microphone and device audio, through the real recorders.
std::unique_ptr<LiveMicrophoneInput> makeMicrophoneInput(std::shared_ptr<CaptureBackend> backend,
                                                         std::function<double()> mediaClock);
std::unique_ptr<LiveDeviceAudioInput> makeDeviceAudioInput(std::shared_ptr<CaptureBackend> backend,
                                                           std::function<double()> mediaClock);

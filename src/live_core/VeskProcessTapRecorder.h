#pragma once

#include "base/CapturedAudio.h"
#include "base/Error.h"
#include "live_core/CaptureHealth.h"
#include "platform/audio/CaptureBackend.h"

#include <QLoggingCategory>
#include <QUrl>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AacFileWriter;
class CaptureEventRelay;
class QThread;

Q_DECLARE_LOGGING_CATEGORY(lcLiveCapture)

// Why device audio could not be recorded; Error::domain is `domain` and Error::code the case.
struct VeskProcessTapError {
  enum class Case { aggregateFailed, ioProcFailed, startFailed, tapUnavailable, noOutputDevice, unsupportedFormat };
  static constexpr const char* domain = "VeskProcessTapError";
  // `status` is the sound server's error number, shown in the first three texts.
  static Error make(Case which, int status = 0);
  // The error for a record stream that could not be opened.
  static Error fromStreamFailure(const CaptureStreamFailure& failure);
  // The capture that the sound server ended again right after it was built anew.
  static Error endedByServer();
};

// Records what the computer plays: a record stream on the default sink's monitor, written as AAC
// part files and handed on buffer by buffer. When the default sink changes, the stream is built
// again on the new sink's monitor; another rate or channel count continues in the next part file.
// A stream the sound server ends (it restarted, the sink went away) is built again once; one that
// ends again before it has delivered any audio ends the capture with onFailure. Buffers and
// onBuffer run on the backend's thread; rebuilds, onRouteChange and onFailure on the recorder's
// control thread.
class VeskProcessTapRecorder {
 public:
  using BufferCallback = std::function<void(const CapturedAudio&)>;
  using UrlCallback = std::function<void(const QUrl&)>;
  using FailureCallback = std::function<void(const Error&)>;
  using PartUrlCallback = std::function<std::optional<QUrl>(qint64)>;

  // mediaClock: monotonic seconds, readable from any thread.
  VeskProcessTapRecorder(std::shared_ptr<CaptureBackend> backend, std::function<double()> mediaClock);
  ~VeskProcessTapRecorder();
  VeskProcessTapRecorder(const VeskProcessTapRecorder&) = delete;
  VeskProcessTapRecorder& operator=(const VeskProcessTapRecorder&) = delete;

  // Whether a monitor of the default sink can be opened.
  static bool isSupported(CaptureBackend& backend);
  // Part `index` of a recording at `base`: the same folder, the name with "-index" before the
  // extension.
  static QUrl derivedPartURL(const QUrl& base, qint64 index);

  // Starts into part 0 at `destination`; does nothing while recording. A failure leaves no stream
  // and no open file behind.
  Result<void> start(const QUrl& destination);
  // Always safe.
  void stop();

  bool isRecording() const { return isRecording_.load(); }
  const CaptureTimestamp& lastBuffer() const { return lastBuffer_; }

  void setOnBuffer(BufferCallback callback);
  void setOnRouteChange(UrlCallback callback);
  void setOnFailure(FailureCallback callback);
  void setNextPartURL(PartUrlCallback callback);

  // Returns once the control thread has handled everything posted to it so far.
  void waitForControlThread();

 private:
  Result<QString> defaultOutputDeviceUID();
  Result<void> buildTap(const QString& outputDeviceUID);
  Result<void> openPartFile(CaptureFormat format);
  void handleInput(const CapturedAudio& buffer);
  void handleDefaultOutputChange();
  // The server ended stream `generation`: built again once, else the capture ends.
  void handleTapEnded(quint64 generation);
  // Builds the tap anew on the default output, under stateLock_; the part URL now written, or the
  // error that ended the capture.
  std::expected<std::optional<QUrl>, Error> rebuildLocked(const QString& outputDeviceUID);
  // Hands a rebuild's outcome to the callbacks, without the recorder's locks.
  void reportRebuild(const std::optional<QUrl>& routed, const std::optional<Error>& failure);
  void tearDownTap();
  void closePartFile();
  void observeDefaultOutput();
  void removeDefaultOutputListener();

  std::shared_ptr<CaptureBackend> backend_;
  std::function<double()> mediaClock_;
  std::unique_ptr<QThread> controlThread_;
  std::unique_ptr<QObject> controlContext_;
  std::unique_ptr<CaptureEventRelay> relay_;

  std::mutex stateLock_;  // start, stop and rebuild; taken before lock_
  std::mutex lock_;       // file_
  std::unique_ptr<AacFileWriter> file_;
  QUrl fileUrl_;
  std::unique_ptr<CaptureStream> stream_;
  std::optional<QString> activeDeviceUID_;
  std::optional<int> listenerId_;
  QUrl destination_;
  qint64 partIndex_ = 0;
  std::atomic<bool> isRecording_ = false;
  CaptureTimestamp lastBuffer_;
  // Which stream an ending belongs to: an old stream's ending changes nothing.
  quint64 streamGeneration_ = 0;
  // A rebuild after the server ended the stream is allowed again once audio has flowed since.
  std::atomic<bool> mayRebuildAfterEnd_ = true;

  std::mutex callbackLock_;
  BufferCallback onBuffer_;
  UrlCallback onRouteChange_;
  FailureCallback onFailure_;
  PartUrlCallback nextPartURL_;
};

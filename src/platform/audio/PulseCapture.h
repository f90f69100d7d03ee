#pragma once

#include "platform/audio/CaptureBackend.h"

#include <map>
#include <mutex>

struct pa_context;
struct pa_threaded_mainloop;

// Capture from the sound server: one connection over libpulse's threaded main loop, whose thread
// delivers the buffers and the change events. The connection is made on first use and made again
// when the server went away.
class PulseCapture final : public CaptureBackend {
 public:
  explicit PulseCapture(QString clientName = QStringLiteral("Tarnwick"));
  ~PulseCapture() override;
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  std::optional<CaptureSource> defaultSource() override;
  std::optional<QString> defaultSinkName() override;
  std::optional<CaptureSource> source(const QString& name) override;
  std::expected<std::unique_ptr<CaptureStream>, CaptureStreamFailure> openRecord(const QString& sourceName,
                                                                                 CaptureFormat format,
                                                                                 BufferHandler onBuffer,
                                                                                 EndedHandler ended) override;
  int addEventListener(EventHandler handler) override;
  void removeEventListener(int id) override;

 private:
  class Record;
  struct ServerNames {
    QString defaultSource;
    QString defaultSink;
  };
  bool connectLocked();
  void disconnectLocked();
  std::optional<ServerNames> serverNamesLocked();
  std::optional<CaptureSource> sourceLocked(const QString& name);
  void dispatchEvent(CaptureEvent event);

  QString clientName_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::mutex listenersMutex_;
  std::map<int, EventHandler> listeners_;
  int nextListener_ = 1;
};

#pragma once

#include "platform/audio/CaptureBackend.h"

#include <QHash>

#include <map>
#include <mutex>
#include <vector>

// A capture backend with no sound server, for tests: sources and defaults are set by hand,
// buffers are pushed into the open streams and events are fired on the caller's thread, which
// plays the backend's own thread.
class FakeCaptureBackend final : public CaptureBackend {
 public:
  void setSource(const QString& name, CaptureFormat format);
  void removeSource(const QString& name);
  void setDefaultSource(std::optional<QString> name);
  void setDefaultSink(std::optional<QString> name);
  // The next openRecord fails with this; cleared once used.
  void failNextOpen(CaptureStreamFailure failure);
  // The next stream that opens gets a buffer of `frames` before openRecord returns, as a server
  // may deliver while the opener still waits.
  void deliverDuringNextOpen(qint64 frames);

  // The names of the sources that have a stream open, oldest first.
  std::vector<QString> openStreams() const;
  // Delivers `frames` frames of `value` on every channel to every open stream of `sourceName`.
  void push(const QString& sourceName, qint64 frames, float value);
  // The server ends every stream of `sourceName`.
  void endStreams(const QString& sourceName);
  void fire(CaptureEvent event);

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
  struct Stream {
    QString source;
    CaptureFormat format;
    BufferHandler onBuffer;
    EndedHandler ended;
  };
  class Handle;
  friend class Handle;
  void close(int id);

  mutable std::mutex mutex_;
  QHash<QString, CaptureFormat> sources_;
  std::optional<QString> defaultSource_;
  std::optional<QString> defaultSink_;
  std::optional<CaptureStreamFailure> nextFailure_;
  qint64 deliverDuringOpen_ = 0;
  std::map<int, Stream> streams_;
  std::map<int, EventHandler> listeners_;
  int nextId_ = 1;
};

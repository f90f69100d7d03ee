#pragma once

#include "base/CapturedAudio.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// The sample rate and channel count a source delivers.
struct CaptureFormat {
  double sampleRate = 0;
  int channels = 0;

  bool operator==(const CaptureFormat&) const = default;
};

// A source (a microphone or a sink's monitor) with its own format.
struct CaptureSource {
  QString name;
  CaptureFormat format;
};

// Why a record stream could not be opened, with the sound server's error number: the stream
// object could not be made, connecting it was refused, or it never became ready.
struct CaptureStreamFailure {
  enum class Stage { create, connect, ready };
  Stage stage = Stage::create;
  int code = 0;
};

// A running record stream; destroying it stops the stream, and no buffer arrives afterwards.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
};

// What the server told about its defaults or devices changing.
enum class CaptureEvent { server, source, sink };

// The capture side of the sound server. Buffers, stream endings and change events arrive on the
// backend's own thread; handlers must return quickly and never call back into the backend.
class CaptureBackend {
 public:
  using BufferHandler = std::function<void(const CapturedAudio&)>;
  using EndedHandler = std::function<void()>;
  using EventHandler = std::function<void(CaptureEvent)>;

  virtual ~CaptureBackend() = default;

  // The default source (the microphone); none when the server has none or cannot be reached.
  virtual std::optional<CaptureSource> defaultSource() = 0;
  // The default sink's name; none when there is none.
  virtual std::optional<QString> defaultSinkName() = 0;
  // A source by name with its format; none when it does not exist.
  virtual std::optional<CaptureSource> source(const QString& name) = 0;

  // Records `sourceName` as float32 in `format`, about 4096 frames a buffer. `ended` is called
  // once when the stream fails or is ended by the server, never after the stream is destroyed.
  virtual std::expected<std::unique_ptr<CaptureStream>, CaptureStreamFailure> openRecord(const QString& sourceName,
                                                                                         CaptureFormat format,
                                                                                         BufferHandler onBuffer,
                                                                                         EndedHandler ended) = 0;

  // Change events go to every listener; the id removes one again.
  virtual int addEventListener(EventHandler handler) = 0;
  virtual void removeEventListener(int id) = 0;
};

// The monitor source of a sink: everything played into the sink.
inline QString monitorSourceName(const QString& sinkName) { return sinkName + QStringLiteral(".monitor"); }

// Planar float buffer from `frames` interleaved frames of `format.channels` samples.
CapturedAudio planarFromInterleaved(const float* interleaved, qint64 frames, CaptureFormat format);

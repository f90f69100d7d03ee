#pragma once

#include "base/Error.h"
#include "platform/audio/CaptureBackend.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class FloatAudioFileWriter;

// Records the default capture source (the microphone) into a WAV file of 16-bit little-endian PCM
// at the format asked for, and meters what it hears: the average power of channel 0 between two
// readings. The sound server converts the source to that format.
//
// Made and read on the main thread; the buffers are written on the backend's thread. Stopping or
// destroying it closes the file, which stays on disk.
class AudioRecorder {
 public:
  // Errors of a recording that could not start: the server has no source to record, or the
  // stream could not be opened. A file that cannot be made fails with the file's own reason.
  static QString errorDomain() { return QStringLiteral("AudioRecorder"); }
  enum ErrorCode { noSource = 1, streamFailed = 2 };

  // What averagePower() reads when nothing was heard since the last reading.
  static constexpr float silencePower = -160.0f;

  // Creates (or replaces) `path` and starts recording into it. On failure no file is left behind.
  static Result<std::unique_ptr<AudioRecorder>> record(CaptureBackend& backend, const QString& path,
                                                       CaptureFormat format);

  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // False once stopped, or once the server ended the stream (the file keeps what came before).
  bool isRecording() const { return recording_->load(); }
  // 20·log10 of the root mean square of channel 0's samples heard since the last reading, in dB
  // below full scale (0 at full scale); silencePower when none arrived.
  float averagePower();
  // Ends the stream and finishes the file.
  void stop();

  const QString& path() const { return path_; }

 private:
  // What the backend's thread writes and the main thread reads.
  struct Shared {
    std::mutex mutex;
    std::unique_ptr<FloatAudioFileWriter> writer;
    double sumOfSquares = 0;
    qint64 sampleCount = 0;
  };

  AudioRecorder(QString path, std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> recording,
                std::unique_ptr<CaptureStream> stream);

  QString path_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<std::atomic<bool>> recording_;
  std::unique_ptr<CaptureStream> stream_;
};

#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A decoded view of one audio file: its length in frames, sample rate and channel count, and float
// frames read from any position. libsndfile reads what it knows (WAV, AIFF, CAF, FLAC, MP3); FFmpeg
// reads the rest (M4A/AAC among them). A file neither can read is an error, never a crash.
//
// One reader is used by one thread at a time; it may be handed from one thread to another.
class AudioFileReader {
 public:
  // The error of a file that opens but holds no audio to decode (no audio stream, or one without
  // a single frame) carries this domain and code, so that callers can treat it as silence.
  static QString errorDomain() { return QStringLiteral("AudioFileReader"); }
  enum ErrorCode { noAudio = 1 };

  virtual ~AudioFileReader() = default;

  // Opens a file on disk.
  static Result<std::unique_ptr<AudioFileReader>> open(const QString& path);
  // Opens the bytes of a whole file held in memory (an MP3 answer from a server, for example).
  static Result<std::unique_ptr<AudioFileReader>> open(const QByteArray& bytes);

  qint64 frames() const { return frames_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  double duration() const { return sampleRate_ > 0 ? double(frames_) / sampleRate_ : 0.0; }

  // Reads up to `count` frames starting at frame `position` into `out` (room for count * channels()
  // interleaved floats, full scale ±1). Returns the number of frames read: fewer at the end, 0 past
  // it. Sequential reads are cheapest; any position may be asked for.
  virtual Result<qint64> read(qint64 position, float* out, qint64 count) = 0;

 protected:
  AudioFileReader(qint64 frames, int sampleRate, int channels)
      : frames_(frames), sampleRate_(sampleRate), channels_(channels) {}

 private:
  qint64 frames_;
  int sampleRate_;
  int channels_;
};

#pragma once

#include "base/CapturedAudio.h"
#include "base/Error.h"

#include <QString>

#include <memory>
#include <mutex>

struct AacEncoderState;

// Writes float audio as AAC in an ".m4a" file (FFmpeg's own AAC encoder), at the rate and channel
// count it was created with; input faster than AAC takes (above 96 kHz, as some devices run) is
// converted down first (encodedRateFor). Frames may come in any count: they are gathered to the
// encoder's frame size. write() may be called from any thread; close() finishes the file with its
// trailer, and a writer destroyed unclosed closes itself. A file is only playable once closed.
class AacFileWriter {
 public:
  static constexpr int maximumEncodedRate = 96000;
  // The rate the file holds for input at `sampleRate`: the same up to 96 kHz; above it 44100 Hz
  // for multiples of 44100 and 48000 Hz for the rest.
  static int encodedRateFor(int sampleRate);

  // Creates (or replaces) the file. A rate the encoder does not take, or a file that cannot be
  // created, is an error and leaves no file behind.
  static Result<std::unique_ptr<AacFileWriter>> create(const QString& path, int sampleRate, int channels);
  ~AacFileWriter();
  AacFileWriter(const AacFileWriter&) = delete;
  AacFileWriter& operator=(const AacFileWriter&) = delete;

  const QString& path() const { return path_; }
  // The rate written with, which write() takes.
  int sampleRate() const { return sampleRate_; }
  // The rate the file holds.
  int encodedSampleRate() const { return encodedSampleRate_; }
  int channels() const { return channels_; }

  // `frames` interleaved frames of channels() floats each, full scale ±1.
  Result<void> write(const float* interleaved, qint64 frames);
  // A captured buffer; it must be float and have this writer's channel count.
  Result<void> write(const CapturedAudio& buffer);
  // Encodes what is still gathered, then writes the trailer. Writing after close is an error;
  // closing twice does nothing.
  Result<void> close();

 private:
  AacFileWriter(QString path, int sampleRate, int channels, std::unique_ptr<AacEncoderState> state);
  Result<void> gatherInterleaved(const float* interleaved, qint64 frames);
  Result<void> encodeGathered(bool flush);

  QString path_;
  int sampleRate_;
  int encodedSampleRate_;
  int channels_;
  std::mutex mutex_;
  std::unique_ptr<AacEncoderState> state_;  // null once closed
};

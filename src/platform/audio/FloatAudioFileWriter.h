#pragma once

#include "base/Error.h"

#include <QString>

#include <memory>

// Writes interleaved 32-bit float frames, uncompressed, with libsndfile: by default into a Core
// Audio Format file of float samples, exact, so what is written reads back unchanged; or into a WAV
// file of 16-bit little-endian PCM (recordings a speech recogniser reads), clipped at full scale.
// One thread at a time.
class FloatAudioFileWriter {
 public:
  enum class FileFormat { floatCaf, pcm16Wav };

  // Creates (or replaces) the file.
  static Result<std::unique_ptr<FloatAudioFileWriter>> create(const QString& path, int sampleRate, int channels,
                                                              FileFormat format = FileFormat::floatCaf);
  ~FloatAudioFileWriter();
  FloatAudioFileWriter(const FloatAudioFileWriter&) = delete;
  FloatAudioFileWriter& operator=(const FloatAudioFileWriter&) = delete;

  int channels() const { return channels_; }

  // `frames` interleaved frames of channels() floats each.
  Result<void> write(const float* interleaved, qint64 frames);
  // Finishes the file's header; writing after close is an error, closing twice does nothing.
  Result<void> close();

 private:
  FloatAudioFileWriter(void* file, int channels) : file_(file), channels_(channels) {}

  void* file_;  // SNDFILE*, null once closed
  int channels_;
};

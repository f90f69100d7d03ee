#pragma once

#include "base/Error.h"

#include <memory>
#include <vector>

struct SwrContext;

// Converts interleaved float audio from one sample rate to another, keeping the channel count.
// Streaming: feed the input in any number of pieces, then flush() once for the converter's tail.
// One thread at a time.
class AudioResampler {
 public:
  static Result<std::unique_ptr<AudioResampler>> create(int channels, int fromRate, int toRate);
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  // Appends the converted frames of `frames` input frames to `out` (some come only with later input).
  Result<void> convert(const float* interleaved, qint64 frames, std::vector<float>& out);
  // Appends what the converter still holds.
  Result<void> flush(std::vector<float>& out);

 private:
  AudioResampler(int channels, SwrContext* context) : channels_(channels), context_(context) {}
  Result<void> run(const float* interleaved, qint64 frames, std::vector<float>& out);

  int channels_;
  SwrContext* context_;
};

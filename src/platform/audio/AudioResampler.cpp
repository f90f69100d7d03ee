/*
 * Wraps a libswresample context whose input and output differ only in sample rate. Both convert()
 * and flush() go through run(), which grows the caller's vector to an upper bound, converts into
 * the new space and trims what was not filled. The context keeps samples between calls, so pieces
 * must arrive in order and flush() comes last.
 */
#include "platform/audio/AudioResampler.h"

#include "platform/audio/FfmpegSupport.h"

#include <algorithm>

Result<std::unique_ptr<AudioResampler>> AudioResampler::create(int channels, int fromRate, int toRate) {
  if (channels < 1 || fromRate < 1 || toRate < 1) {
    return fail(QStringLiteral("Cannot convert audio from %1 Hz to %2 Hz with %3 channels")
                    .arg(fromRate)
                    .arg(toRate)
                    .arg(channels));
  }
  if (Result<void> loaded = loadFfmpegResampling(); !loaded) return std::unexpected(loaded.error());
  AVChannelLayout layout{};
  ffmpeg().av_channel_layout_default(&layout, channels);
  SwrContext* context = nullptr;
  const int made = ffmpeg().swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, toRate, &layout,
                                                AV_SAMPLE_FMT_FLT, fromRate, 0, nullptr);
  // The context has its own copy of the layout by now, so this one can be released whether or not
  // the call succeeded.
  ffmpeg().av_channel_layout_uninit(&layout);
  if (made < 0 || ffmpeg().swr_init(context) < 0) {
    ffmpeg().swr_free(&context);
    return fail(QStringLiteral("Cannot convert audio from %1 Hz to %2 Hz").arg(fromRate).arg(toRate));
  }
  return std::unique_ptr<AudioResampler>(new AudioResampler(channels, context));
}

AudioResampler::~AudioResampler() { ffmpeg().swr_free(&context_); }

Result<void> AudioResampler::convert(const float* interleaved, qint64 frames, std::vector<float>& out) {
  if (frames <= 0) return {};
  return run(interleaved, frames, out);
}

// A null input tells swr_convert that no more is coming, so it hands out the samples it was
// holding back.
Result<void> AudioResampler::flush(std::vector<float>& out) { return run(nullptr, 0, out); }

Result<void> AudioResampler::run(const float* interleaved, qint64 frames, std::vector<float>& out) {
  const int capacity = ffmpeg().swr_get_out_samples(context_, int(frames));
  if (capacity <= 0) return {};
  const size_t start = out.size();
  // The capacity is an upper bound. With two channels and room for 500 frames the vector grows by
  // 1000 floats; if 470 are converted, the last resize keeps 940.
  out.resize(start + size_t(capacity) * size_t(channels_));
  auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
  const auto* source = reinterpret_cast<const uint8_t*>(interleaved);
  const int converted = ffmpeg().swr_convert(context_, &target, capacity, interleaved ? &source : nullptr, int(frames));
  if (converted < 0) {
    out.resize(start);
    return fail(QStringLiteral("Could not convert the audio's sample rate"));
  }
  out.resize(start + size_t(converted) * size_t(channels_));
  return {};
}

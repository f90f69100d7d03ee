/*
 * Lays audio chunks of differing rates on one shared timeline and averages them into a single mono
 * buffer. Each usable chunk becomes a Span of media-clock time, the spans fix the window to cover,
 * and every span then adds its samples to a sum and a count per output frame. Dividing the two at
 * the end gives the mean, so the order of the chunks does not shape the timeline.
 */
#include "live_core/PendingAudioMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
struct Span {
  double rate;
  const std::vector<float>* samples;
  double start;
  double end;
};
}  // namespace

std::optional<MixedAudio> mixPendingAudio(const std::vector<AudioChunk>& chunks, std::optional<double> after,
                                          double sampleRate) {
  if (chunks.empty() || !(sampleRate > 0)) return std::nullopt;
  std::vector<Span> spans;
  spans.reserve(chunks.size());
  for (const AudioChunk& chunk : chunks) {
    if (!(chunk.sampleRate > 0) || chunk.channels.empty() || chunk.channels.front().empty()) continue;
    const auto& samples = chunk.channels.front();
    const double end = chunk.capturedAtUptime;
    // The stamp marks the chunk's end, so its start is worked back from the length: 4800 samples
    // at 48000 Hz stamped 10.0 begin at 9.9.
    spans.push_back({chunk.sampleRate, &samples, end - double(samples.size()) / chunk.sampleRate, end});
  }
  if (spans.empty()) return std::nullopt;

  double mixStart = std::numeric_limits<double>::infinity();
  double mixEnd = -std::numeric_limits<double>::infinity();
  for (const Span& span : spans) {
    mixStart = std::min(mixStart, span.start);
    mixEnd = std::max(mixEnd, span.end);
  }
  // `after` wins even when every chunk starts later; the gap before the first one then comes out
  // as silence.
  if (after) mixStart = *after;
  // A transcriber that fell behind gets the newest audio, not an unbounded backlog.
  if (mixEnd - maxMixSeconds >= mixStart) mixStart = mixEnd - maxMixSeconds;
  if (mixEnd <= mixStart) return std::nullopt;

  const double frames = std::ceil(sampleRate * (mixEnd - mixStart));
  // Checked before the cast to an integer and the allocations below. As the window is at most 30
  // s, only a rate above about 71 million Hz goes over the limit.
  if (!(frames > 0) || frames > double(std::numeric_limits<qint32>::max())) return std::nullopt;
  const auto n = qint64(frames);
  std::vector<float> sums(size_t(n), 0.0f);
  std::vector<quint16> counts(size_t(n), 0);
  for (const Span& span : spans) {
    const auto length = qint64(span.samples->size());
    const qint64 first = std::max<qint64>(0, qint64(std::floor(sampleRate * (span.start - mixStart))));
    const qint64 last = std::min<qint64>(n, qint64(std::ceil(sampleRate * (span.end - mixStart))));
    for (qint64 d = first; d < last; ++d) {
      // Nearest earlier sample: speech recognition needs no better resampling than this.
      const double position = span.rate * (mixStart + double(d) / sampleRate - span.start);
      // For a 48000 Hz span starting at 10.5, mixed at 16000 Hz from 10.0, frame 8001 lies at
      // 10.5000625 and takes sample 3. The floor and ceil above can reach a frame past the span's
      // end, which the next check skips.
      const auto index = qint64(position);
      if (index < 0 || index >= length) continue;
      sums[size_t(d)] += (*span.samples)[size_t(index)];
      ++counts[size_t(d)];
    }
  }

  MixedAudio mixed;
  mixed.buffer.format = CapturedAudio::SampleFormat::float32;
  mixed.buffer.sampleRate = sampleRate;
  mixed.buffer.channelCount = 1;
  mixed.buffer.frameLength = n;
  QByteArray plane(qsizetype(n) * qsizetype(sizeof(float)), Qt::Uninitialized);
  char* out = plane.data();
  for (qint64 d = 0; d < n; ++d) {
    const float value = counts[size_t(d)] > 0 ? sums[size_t(d)] / float(counts[size_t(d)]) : 0.0f;
    std::memcpy(out + d * qint64(sizeof(float)), &value, sizeof value);
  }
  mixed.buffer.planes = {plane};
  // Given back as `after`, this makes the next mix begin where this one ended.
  mixed.mixedThroughUptime = mixEnd;
  return mixed;
}

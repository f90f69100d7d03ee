/*
 * Turns captured buffers into stamped mono chunks and holds them until the transcription side
 * drains them. Both append overloads end in the one that takes a chunk, where the length limit is
 * applied, so the queue is trimmed as it grows and not when it is read. lock_ guards chunks_ and
 * queuedSeconds_, which must change together.
 */
#include "live_core/PendingChunks.h"

#include <iterator>

PendingChunks::PendingChunks(std::function<double()> mediaClock) : mediaClock_(std::move(mediaClock)) {}

void PendingChunks::append(const CapturedAudio& buffer) {
  if (!buffer.hasFloatSamples()) return;
  // Converted before the lock, so the other capture thread and the loop never wait on it.
  const qint64 n = buffer.frameLength;
  const int c = buffer.channelCount;
  std::vector<float> mono(static_cast<size_t>(n));
  if (c > 1) {
    const float scale = 1.0f / float(c);
    for (qint64 i = 0; i < n; ++i) {
      float sum = 0;
      for (int channel = 0; channel < c; ++channel) sum += buffer.floatSample(channel, i);
      mono[size_t(i)] = scale * sum;
    }
  } else {
    for (qint64 i = 0; i < n; ++i) mono[size_t(i)] = buffer.floatSample(0, i);
  }
  AudioChunk chunk{.sampleRate = buffer.sampleRate, .channels = {}, .capturedAtUptime = mediaClock_()};
  chunk.channels.push_back(std::move(mono));
  append(std::move(chunk));
}

void PendingChunks::append(AudioChunk chunk) {
  const std::lock_guard guard(lock_);
  queuedSeconds_ += chunk.duration();
  chunks_.push_back(std::move(chunk));
  size_t dropped = 0;
  // With chunks of 20 s, the third brings the total to 60 s and one is dropped, leaving 40 s. A
  // lone 50 s chunk stays, because at least two must remain for one to go.
  while (queuedSeconds_ > maxQueuedSeconds && chunks_.size() - dropped >= 2) {
    queuedSeconds_ -= chunks_[dropped].duration();
    ++dropped;
  }
  // The drops are counted first and erased together, so the remaining chunks shift only once.
  if (dropped > 0) chunks_.erase(chunks_.begin(), chunks_.begin() + std::ptrdiff_t(dropped));
}

std::vector<AudioChunk> PendingChunks::drain() {
  const std::lock_guard guard(lock_);
  // Moves the chunks one by one instead of the whole vector, which leaves chunks_ its capacity.
  std::vector<AudioChunk> taken(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end()));
  chunks_.clear();
  queuedSeconds_ = 0;
  return taken;
}

PendingChunks::Counts PendingChunks::counts() const {
  const std::lock_guard guard(lock_);
  Counts counts{.chunks = qint64(chunks_.size()), .frames = 0};
  for (const AudioChunk& chunk : chunks_) counts.frames += chunk.frames();
  return counts;
}

#pragma once

#include "base/CapturedAudio.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// One mono piece of captured audio on its way to the transcriber.
struct AudioChunk {
  double sampleRate = 0;
  std::vector<std::vector<float>> channels;  // captured chunks hold exactly one (mono) list
  double capturedAtUptime = 0;  // media-clock seconds when queued: the time of the last sample

  qint64 frames() const { return channels.empty() ? 0 : qint64(channels.front().size()); }
  // Only counting chunks take part in the queue's length.
  bool counts() const { return sampleRate > 0 && !channels.empty(); }
  double duration() const { return counts() ? double(frames()) / sampleRate : 0.0; }
};

// The queue between the capture threads and the transcription loop. It keeps about the newest
// 45 s: when the loop falls behind (or has not started, while the speech model loads), the oldest
// chunks go first, but never the newest one. Every method may be called from any thread.
class PendingChunks {
 public:
  static constexpr double maxQueuedSeconds = 45.0;

  // mediaClock: monotonic seconds, readable from any thread; stamps each captured buffer.
  explicit PendingChunks(std::function<double()> mediaClock);

  // Averages a captured buffer to mono and queues it; a buffer without float samples is ignored.
  void append(const CapturedAudio& buffer);
  void append(AudioChunk chunk);
  // Takes every queued chunk, oldest first; the queue keeps its room for the next appends.
  std::vector<AudioChunk> drain();
  struct Counts {
    qint64 chunks = 0;
    qint64 frames = 0;
    bool operator==(const Counts&) const = default;
  };
  Counts counts() const;

 private:
  std::function<double()> mediaClock_;
  mutable std::mutex lock_;
  std::vector<AudioChunk> chunks_;
  double queuedSeconds_ = 0;  // the duration of the counting chunks in chunks_
};

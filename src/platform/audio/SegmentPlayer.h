#pragma once

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioOutput.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace soundtouch {
class SoundTouch;
}
struct SwrContext;

// Plays a queue of file segments back to back, without gaps, into one output. Each segment is
// decoded, mixed down to mono, resampled to the output's rate and passed through a time stretcher
// whose tempo is the rate, so speech gets faster or slower at its own pitch.
//
// The queue is changed on the caller's thread; the audio is made on the output's thread when it asks
// for it. A segment is complete once the output has played its last frame: its completion runs then,
// on the output's thread, and should only hand work on. A stopped queue's segments never complete.
class SegmentPlayer final : private AudioRenderSource {
 public:
  struct Segment {
    std::unique_ptr<AudioFileReader> file;
    qint64 startFrame = 0;  // in the file's own frames
    qint64 frameCount = 0;
    std::function<void()> completion;
  };

  explicit SegmentPlayer(AudioOutput& output);
  ~SegmentPlayer() override;
  SegmentPlayer(const SegmentPlayer&) = delete;
  SegmentPlayer& operator=(const SegmentPlayer&) = delete;

  // Adds a segment behind the queued ones; a range past the file's end is cut to it.
  void schedule(Segment segment);
  void play();
  // Holds the play head; the queue stays and play() goes on from the same frame.
  void pause();
  // Drops the queue and the audio in flight, and stops.
  void stop();
  // Tempo without pitch change: 0.5 is half speed, 2.0 double.
  void setRate(float rate);

  bool isPlaying() const;
  // Segments scheduled and not complete yet.
  int pendingCount() const;

 private:
  struct Entry {
    Segment segment;
    qint64 nextFrame = 0;  // the next frame of the file to decode
    qint64 endFrame = 0;
    SwrContext* resampler = nullptr;
    bool fed = false;                 // every frame is in the stretcher
    std::optional<qint64> outputEnd;  // stretched frames up to its end (counted over the player's life)
    std::optional<qint64> playedEnd;  // the output frame after its last one
  };

  void render(std::span<float> samples) override;
  void played(qint64 framesPlayed) override;
  bool feedLocked();
  void feedEntryLocked(Entry& entry);
  void putLocked(const float* samples, qint64 count);
  void resetStretcherLocked();
  static void release(Entry& entry);

  AudioOutput& output_;
  mutable std::mutex mutex_;
  std::unique_ptr<soundtouch::SoundTouch> stretcher_;
  std::deque<Entry> queue_;
  bool playing_ = false;
  float rate_ = 1.0f;
  double expectedOutput_ = 0;  // stretched frames that what was put in will become
  qint64 outputTaken_ = 0;     // stretched frames taken out so far
  qint64 written_ = 0;         // frames handed to the output (silence included)
  bool flushed_ = true;        // the stretcher holds nothing of the queue any more
  std::vector<float> decoded_;
  std::vector<float> mono_;
  std::vector<float> resampled_;
};

#pragma once

#include "platform/audio/AudioFilePlayer.h"

#include <set>

// The outputs of players that make one per item and drop it when the item ends (the quiz's speech
// player, the platform voice): every output the factory makes registers here while it lives, and
// pull() plays all of them, so a test never holds an output that has gone. Main thread only;
// the pulling thread is the outputs' thread.
class FakeSpeakers {
 public:
  FakeSpeakers() = default;
  FakeSpeakers(const FakeSpeakers&) = delete;
  FakeSpeakers& operator=(const FakeSpeakers&) = delete;
  ~FakeSpeakers();

  AudioFilePlayer::OutputFactory factory();

  // Plays `seconds` on every running output, 20 ms at a time, running the queued events after each
  // step; returns how many samples were audible.
  qint64 pull(double seconds);
  // Outputs alive now, and made so far.
  int liveCount() const { return int(live_.size()); }
  int madeCount() const { return made_; }

 private:
  class Output;
  std::set<Output*> live_;
  int made_ = 0;
};

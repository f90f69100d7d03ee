#pragma once

#include "base/Store.h"

// The playback position and length, apart from the voice store: they change on every progress
// tick, and only the views that show them should redraw. Main thread only.
class VoicePlaybackProgressStore : public Store {
  Q_OBJECT
 public:
  explicit VoicePlaybackProgressStore(QObject* parent = nullptr) : Store(parent) {}

  // Seconds into the loaded audio.
  double currentTime() const { return currentTime_; }
  void setCurrentTime(double value) {
    if (assign(currentTime_, value)) emit currentTimeChanged(value);
  }
  // Seconds of loaded audio.
  double duration() const { return duration_; }
  void setDuration(double value) { assign(duration_, value); }

 signals:
  // Each new position: for what follows playback without redrawing (the read-along highlight).
  void currentTimeChanged(double seconds);

 private:
  double currentTime_ = 0;
  double duration_ = 0;
};

#pragma once

#include "base/Error.h"
#include "platform/audio/AudioOutput.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class SegmentPlayer;

// Plays one audio file from a movable play head: play, pause, stop, seek, and the time played.
// The file is opened once by prepare() to learn its length; the output is made and connected only
// at the first play, so a prepared player that is never played holds no stream.
//
// Main thread only (prepare() may run anywhere and the player then be handed over). The play head
// follows the frames the output reports as played, so a paused or seeking player is heard at once
// and the time shown is the time heard.
class AudioFilePlayer {
 public:
  using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

  // Opens `path` as audio; fails with the reader's reason when it cannot be read or holds no frame.
  static Result<std::unique_ptr<AudioFilePlayer>> prepare(const QString& path, OutputFactory outputs);

  ~AudioFilePlayer();
  AudioFilePlayer(const AudioFilePlayer&) = delete;
  AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

  // Plays from the play head (from the start once it has reached the end). Fails when the file or
  // the output cannot be opened; the player then stays paused.
  Result<void> play();
  // Holds the play head where it is.
  void pause();
  // Pauses and lets the output go.
  void stop();

  // Seconds.
  double duration() const;
  double currentTime() const;
  // Moves the play head, clamped to the file; a playing player goes on from there.
  void setCurrentTime(double seconds);
  // False once playback has reached the end by itself.
  bool isPlaying() const;

 private:
  AudioFilePlayer(QString path, qint64 frames, int sampleRate, OutputFactory outputs);
  bool finished() const { return ended_ && ended_->load(); }

  QString path_;
  qint64 frames_;
  int sampleRate_;
  OutputFactory outputs_;
  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<SegmentPlayer> segments_;
  bool playing_ = false;
  // While paused: the play head. While playing: where this run of playback began.
  double position_ = 0;
  qint64 outputFramesAtPlay_ = 0;
  // Set on the output's thread when this run's audio has all been played.
  std::shared_ptr<std::atomic<bool>> ended_;
};

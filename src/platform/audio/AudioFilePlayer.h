#pragma once

#include "base/Error.h"
#include "platform/audio/AudioOutput.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AudioFileReader;
class QObject;
class SegmentPlayer;

// Plays one audio file, on disk or held in memory, from a movable play head: play, pause, stop,
// seek, a rate that keeps the pitch, the time played and a notice when it has played to its end.
// The audio is opened once by prepare() to learn its length; the output is made and connected only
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
  // The same for the bytes of a whole file (an MP3 answer from a server, a WAV made in memory).
  static Result<std::unique_ptr<AudioFilePlayer>> prepare(const QByteArray& bytes, OutputFactory outputs);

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

  // Tempo without pitch change, from 0.25 to 4 (1 is as recorded); the play head stays where it is.
  void setRate(float rate);
  float rate() const { return rate_; }

  // Called on the main thread once for each run of playback that reaches the end by itself; never
  // for a run that was paused, stopped or sought away from first, nor after the player is gone.
  std::function<void()> onFinished;

 private:
  AudioFilePlayer(QString path, std::optional<QByteArray> bytes, qint64 frames, int sampleRate, OutputFactory outputs);
  static Result<std::unique_ptr<AudioFilePlayer>> prepared(Result<std::unique_ptr<AudioFileReader>> reader,
                                                           const QString& name, QString path,
                                                           std::optional<QByteArray> bytes, OutputFactory outputs);
  Result<std::unique_ptr<AudioFileReader>> openReader() const;
  bool finished() const { return ended_ && ended_->load(); }
  void reportEnd(const std::shared_ptr<std::atomic<bool>>& run);

  QString path_;
  std::optional<QByteArray> bytes_;
  qint64 frames_;
  int sampleRate_;
  OutputFactory outputs_;
  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<SegmentPlayer> segments_;
  bool playing_ = false;
  // While paused: the play head. While playing: where this run of playback began.
  double position_ = 0;
  qint64 outputFramesAtPlay_ = 0;
  float rate_ = 1.0f;
  // Receives the end of a run from the output's thread; made by the first play(). It goes with the
  // player, and so do the notices still on their way.
  std::unique_ptr<QObject> endNotices_;
  // Set on the output's thread when this run's audio has all been played.
  std::shared_ptr<std::atomic<bool>> ended_;
};

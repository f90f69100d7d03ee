#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "platform/audio/AudioOutput.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SegmentPlayer;

// Plays generated narration: an ordered list of chunk files played back to back without gaps, with
// pause, seek, a speaking rate that keeps the pitch and a notice when the last chunk has played.
// Chunks may be appended while it plays. It knows nothing of text or pages: only seconds of audio
// and chunk indices.
//
// The position is never read back from the player: it follows from an anchor, the clock and the
// rate. Main thread only; segment completions come from the audio thread as queued calls that carry
// the schedule generation, so those of a queue thrown away since are ignored.
class VoiceAudioEngineTransport : public QObject {
  Q_OBJECT

 public:
  // output: where the audio goes; nullptr is the sound server's playback stream, started on the
  // first play. clock: nullptr is Clock::shared().
  explicit VoiceAudioEngineTransport(std::unique_ptr<AudioOutput> output = nullptr, Clock* clock = nullptr,
                                     QObject* parent = nullptr);
  ~VoiceAudioEngineTransport() override;

  // Copies the chunk file into the private folder, adds it at the end and, while playing, queues it
  // at once. Returns its duration in seconds; on failure nothing changes.
  Result<double> append(const QString& chunkFile);
  double currentTime() const;
  double totalDuration() const;
  // Starts or resumes; a finished narration starts again from 0. Playing while playing does nothing.
  Result<void> play();
  void pause();
  // Clamped to 0 ... total; keeps playing if it was.
  Result<void> seek(double seconds);
  // Clamped to 0.5 ... 2.0; the position does not move.
  void setRate(float rate);
  float rate() const { return rate_; }
  // Drops and deletes the chunks from index `keep` on.
  Result<void> truncate(qint64 keepingFirst);
  // Empties the transport and deletes its folder; the rate and onDrained stay.
  void reset();

  bool isPlaying() const { return isPlaying_; }
  int chunkCount() const { return int(audioFiles_.size()); }
  // The transport's own copies, in play order.
  const QStringList& audioFiles() const { return audioFiles_; }
  // The private folder of the copies; empty until the first append after a reset.
  QString storageDirectory() const { return storageDirectory_.value_or(QString()); }

  // Called on the main thread when the last chunk has played.
  std::function<void()> onDrained;

 private:
  Clock& clock() const;
  Result<QString> ensureStorageDirectory();
  Result<void> startEngineIfNeeded();
  void schedulePending();
  void reschedule(double position);
  void schedule(const QString& file, qint64 index, double offset);
  void handleSegmentCompletion(qint64 generation, qint64 index);
  void postDrainCheck();
  void drainIfNothingQueued();
  void startPlayerNow();

  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<SegmentPlayer> player_;
  Clock* clock_;
  QStringList audioFiles_;
  std::optional<QString> storageDirectory_;
  std::vector<double> durations_;
  qint64 scheduledCount_ = 0;
  qint64 scheduleGeneration_ = 0;
  // The highest chunk index handed to the player in this generation: a chunk whose copy cannot be
  // opened is skipped, so the drain follows the last chunk that really plays.
  qint64 lastQueuedIndex_ = -1;
  double positionWhenStarted_ = 0;
  std::optional<Clock::TimePoint> startedAt_;
  bool isPlaying_ = false;
  float rate_ = 1.0f;
};

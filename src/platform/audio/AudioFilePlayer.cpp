/*
 * Plays an audio file, or audio held in memory, through a SegmentPlayer on an output made at the
 * first play(). Preparing opens a reader just to check the audio and learn its length and rate;
 * each run opens a new one. The position during a run is a starting point in seconds plus the
 * output frames played since, and pausing, seeking or changing the rate moves that starting point.
 * Each run has its own shared flag, which tells its end from that of a run already stopped.
 */
#include "platform/audio/AudioFilePlayer.h"

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/SegmentPlayer.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace {
// The tempo range the time stretcher keeps intelligible.
constexpr float slowestFilePlayerRate = 0.25f;
constexpr float fastestFilePlayerRate = 4.0f;
}  // namespace

Result<std::unique_ptr<AudioFilePlayer>> AudioFilePlayer::prepare(const QString& path, OutputFactory outputs) {
  return prepared(AudioFileReader::open(path), path, path, std::nullopt, std::move(outputs));
}

Result<std::unique_ptr<AudioFilePlayer>> AudioFilePlayer::prepare(const QByteArray& bytes, OutputFactory outputs) {
  return prepared(AudioFileReader::open(bytes), QStringLiteral("The audio"), QString(), bytes, std::move(outputs));
}

Result<std::unique_ptr<AudioFilePlayer>> AudioFilePlayer::prepared(Result<std::unique_ptr<AudioFileReader>> reader,
                                                                   const QString& name, QString path,
                                                                   std::optional<QByteArray> bytes,
                                                                   OutputFactory outputs) {
  if (!reader) return std::unexpected(reader.error());
  if ((*reader)->frames() <= 0 || (*reader)->sampleRate() <= 0) {
    return fail(AudioFileReader::errorDomain(), AudioFileReader::noAudio,
                QStringLiteral("%1 holds no audio").arg(name));
  }
  return std::unique_ptr<AudioFilePlayer>(new AudioFilePlayer(std::move(path), std::move(bytes), (*reader)->frames(),
                                                              (*reader)->sampleRate(), std::move(outputs)));
}

AudioFilePlayer::AudioFilePlayer(QString path, std::optional<QByteArray> bytes, qint64 frames, int sampleRate,
                                 OutputFactory outputs)
    : path_(std::move(path)),
      bytes_(std::move(bytes)),
      frames_(frames),
      sampleRate_(sampleRate),
      outputs_(std::move(outputs)) {}

AudioFilePlayer::~AudioFilePlayer() {
  // The segment player detaches itself from the output, so it goes first.
  segments_.reset();
  output_.reset();
}

// The scheduled segment takes the reader over, so a run cannot reuse an earlier one. Bytes, when
// held, win over the path, which is empty then.
Result<std::unique_ptr<AudioFileReader>> AudioFilePlayer::openReader() const {
  return bytes_ ? AudioFileReader::open(*bytes_) : AudioFileReader::open(path_);
}

double AudioFilePlayer::duration() const { return double(frames_) / sampleRate_; }

double AudioFilePlayer::currentTime() const {
  if (!playing_) return position_;
  if (finished()) return duration();
  const qint64 played = std::max<qint64>(0, output_->framesPlayed() - outputFramesAtPlay_);
  // Output time multiplied by the rate is file time: from 10 s, half a second of output at rate 2
  // gives 11 s.
  return std::clamp(position_ + double(played) * rate_ / AudioOutput::sampleRate, 0.0, duration());
}

bool AudioFilePlayer::isPlaying() const { return playing_ && !finished(); }

Result<void> AudioFilePlayer::play() {
  if (isPlaying()) return {};
  // Read before pause() below changes anything; a run that ended gives the full duration, which
  // turns into a start at 0.
  double from = currentTime();
  if (from >= duration()) from = 0;
  if (playing_) pause();  // ran to the end: start a new run
  if (!output_) {
    if (!outputs_) return fail(QStringLiteral("No audio output"));
    output_ = outputs_();
    if (!output_) return fail(QStringLiteral("No audio output"));
    segments_ = std::make_unique<SegmentPlayer>(*output_);
    segments_->setRate(rate_);
  }
  auto reader = openReader();
  if (!reader) return std::unexpected(reader.error());
  if (auto started = output_->start(); !started) return started;
  const qint64 startFrame = std::clamp<qint64>(std::llround(from * sampleRate_), 0, frames_);
  // The pointer identifies the run: reportEnd() compares it with ended_, so a new one is needed
  // for each play.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The end is learnt on the output's thread; the notice travels to the main thread, where only the
  // run still current reports it.
  std::weak_ptr<std::atomic<bool>> run = ended;
  // Made here, on the main thread, so that the notices are delivered there even when the player
  // was prepared on a worker thread.
  if (!endNotices_) endNotices_ = std::make_unique<QObject>();
  QObject* notices = endNotices_.get();
  segments_->schedule(SegmentPlayer::Segment{
      .file = std::move(*reader),
      .startFrame = startFrame,
      .frameCount = frames_ - startFrame,
      .completion =
          [ended, run, notices, this] {
            ended->store(true);
            QMetaObject::invokeMethod(
                notices,
                [this, run] {
                  if (const auto current = run.lock()) reportEnd(current);
                },
                Qt::QueuedConnection);
          },
  });
  position_ = double(startFrame) / sampleRate_;
  outputFramesAtPlay_ = output_->framesPlayed();
  ended_ = std::move(ended);
  segments_->play();
  playing_ = true;
  return {};
}

void AudioFilePlayer::reportEnd(const std::shared_ptr<std::atomic<bool>>& run) {
  if (run != ended_ || !playing_) return;
  // Calls a copy, so the handler may replace onFinished while it runs.
  if (auto finished = onFinished) finished();
}

void AudioFilePlayer::pause() {
  if (!playing_) return;
  // currentTime() counts the output's frames only while playing_ is set, so it is read before that
  // is cleared.
  position_ = currentTime();
  playing_ = false;
  ended_.reset();
  segments_->stop();
}

// Unlike pause() this gives up the output; the position stays, and the next play() makes a new
// output.
void AudioFilePlayer::stop() {
  pause();
  segments_.reset();
  output_.reset();
}

void AudioFilePlayer::setCurrentTime(double seconds) {
  const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
  // A run that had ended counts as not playing, so seeking then only moves the position.
  const bool wasPlaying = isPlaying();
  pause();
  // Set after pause(), which writes the position itself.
  position_ = target;
  if (wasPlaying) (void)play();
}

void AudioFilePlayer::setRate(float rate) {
  if (!std::isfinite(rate)) return;
  rate = std::clamp(rate, slowestFilePlayerRate, fastestFilePlayerRate);
  if (rate == rate_) return;
  // The time played so far was played at the old rate: it becomes the new starting point.
  if (isPlaying() && output_) {
    // Half a second played at rate 1 stays 0.5 s after a switch to 2; without this it would count
    // as 1 s.
    position_ = currentTime();
    outputFramesAtPlay_ = output_->framesPlayed();
  }
  rate_ = rate;
  if (segments_) segments_->setRate(rate);
}

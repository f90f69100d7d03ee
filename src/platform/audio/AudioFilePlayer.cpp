#include "platform/audio/AudioFilePlayer.h"

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/SegmentPlayer.h"

#include <algorithm>
#include <cmath>

Result<std::unique_ptr<AudioFilePlayer>> AudioFilePlayer::prepare(const QString& path, OutputFactory outputs) {
  auto reader = AudioFileReader::open(path);
  if (!reader) return std::unexpected(reader.error());
  if ((*reader)->frames() <= 0 || (*reader)->sampleRate() <= 0) {
    return fail(AudioFileReader::errorDomain(), AudioFileReader::noAudio,
                QStringLiteral("%1 holds no audio").arg(path));
  }
  return std::unique_ptr<AudioFilePlayer>(
      new AudioFilePlayer(path, (*reader)->frames(), (*reader)->sampleRate(), std::move(outputs)));
}

AudioFilePlayer::AudioFilePlayer(QString path, qint64 frames, int sampleRate, OutputFactory outputs)
    : path_(std::move(path)), frames_(frames), sampleRate_(sampleRate), outputs_(std::move(outputs)) {}

AudioFilePlayer::~AudioFilePlayer() {
  // The segment player detaches itself from the output, so it goes first.
  segments_.reset();
  output_.reset();
}

double AudioFilePlayer::duration() const { return double(frames_) / sampleRate_; }

double AudioFilePlayer::currentTime() const {
  if (!playing_) return position_;
  if (finished()) return duration();
  const qint64 played = std::max<qint64>(0, output_->framesPlayed() - outputFramesAtPlay_);
  return std::clamp(position_ + double(played) / AudioOutput::sampleRate, 0.0, duration());
}

bool AudioFilePlayer::isPlaying() const { return playing_ && !finished(); }

Result<void> AudioFilePlayer::play() {
  if (isPlaying()) return {};
  double from = currentTime();
  if (from >= duration()) from = 0;
  if (playing_) pause();  // ran to the end: start a new run
  if (!output_) {
    if (!outputs_) return fail(QStringLiteral("No audio output"));
    output_ = outputs_();
    if (!output_) return fail(QStringLiteral("No audio output"));
    segments_ = std::make_unique<SegmentPlayer>(*output_);
  }
  auto reader = AudioFileReader::open(path_);
  if (!reader) return std::unexpected(reader.error());
  if (auto started = output_->start(); !started) return started;
  const qint64 startFrame = std::clamp<qint64>(std::llround(from * sampleRate_), 0, frames_);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  segments_->schedule(SegmentPlayer::Segment{
      .file = std::move(*reader),
      .startFrame = startFrame,
      .frameCount = frames_ - startFrame,
      .completion = [ended] { ended->store(true); },
  });
  position_ = double(startFrame) / sampleRate_;
  outputFramesAtPlay_ = output_->framesPlayed();
  ended_ = std::move(ended);
  segments_->play();
  playing_ = true;
  return {};
}

void AudioFilePlayer::pause() {
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  ended_.reset();
  segments_->stop();
}

void AudioFilePlayer::stop() {
  pause();
  segments_.reset();
  output_.reset();
}

void AudioFilePlayer::setCurrentTime(double seconds) {
  const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
  const bool wasPlaying = isPlaying();
  pause();
  position_ = target;
  if (wasPlaying) (void)play();
}

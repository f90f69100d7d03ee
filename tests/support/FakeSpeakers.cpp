/*
 * Supplies audio outputs without a sound device: the factory's outputs enter themselves in a
 * shared set and leave it when destroyed. Pulling renders from the running ones in short steps,
 * reports the progress to their sources and counts the samples loud enough to hear.
 */
#include "support/FakeSpeakers.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

class FakeSpeakers::Output final : public AudioOutput {
 public:
  explicit Output(FakeSpeakers& speakers) : speakers_(&speakers) { speakers_->live_.insert(this); }
  ~Output() override {
    if (speakers_) speakers_->live_.erase(this);
  }

  void setSource(AudioRenderSource* source) override { source_ = source; }
  Result<void> start() override {
    running_ = true;
    return {};
  }
  bool isRunning() const override { return running_; }
  qint64 framesPlayed() const override { return played_; }

  qint64 pull(qint64 frames) {
    // Before start() nothing is rendered and the played count stands still. A running output
    // without a source plays silence, which still counts as played.
    if (!running_) return 0;
    std::vector<float> samples(size_t(frames), 0.0f);
    if (source_) source_->render(samples);
    played_ += frames;
    if (source_) source_->played(played_);
    qint64 audible = 0;
    for (const float sample : samples) audible += std::abs(sample) > 0.01f ? 1 : 0;
    return audible;
  }

  void forget() { speakers_ = nullptr; }

 private:
  FakeSpeakers* speakers_;
  AudioRenderSource* source_ = nullptr;
  bool running_ = false;
  qint64 played_ = 0;
};

FakeSpeakers::~FakeSpeakers() {
  // Outputs may outlive the speakers. Clearing their pointer keeps their destructors from erasing
  // themselves from a set that is gone.
  for (Output* output : live_) output->forget();
}

AudioFilePlayer::OutputFactory FakeSpeakers::factory() {
  return [this]() -> std::unique_ptr<AudioOutput> {
    ++made_;
    return std::make_unique<Output>(*this);
  };
}

qint64 FakeSpeakers::pull(double seconds) {
  constexpr qint64 step = AudioOutput::sampleRate / 50;
  qint64 audible = 0;
  // Rounds up to whole steps: 0.05 s is two and a half steps and plays three.
  for (qint64 left = qint64(seconds * AudioOutput::sampleRate); left > 0; left -= step) {
    // An output may go while another is pulled or while the events run: only live ones are played.
    const std::vector<Output*> outputs(live_.begin(), live_.end());
    for (Output* output : outputs) {
      if (live_.contains(output)) audible += output->pull(step);
    }
    QCoreApplication::processEvents();
  }
  return audible;
}

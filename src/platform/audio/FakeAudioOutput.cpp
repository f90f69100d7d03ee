/*
 * An output driven by its caller: pull() has the source render, advances the count and only then
 * reports the new total.
 */
#include "platform/audio/FakeAudioOutput.h"

Result<void> FakeAudioOutput::start() {
  if (running_) return {};
  ++starts_;
  if (!startFailure_.isEmpty()) {
    const QString message = startFailure_;
    // Cleared so that one start fails and the next can succeed.
    startFailure_.clear();
    return fail(message);
  }
  running_ = true;
  return {};
}

std::vector<float> FakeAudioOutput::pull(qint64 frames) {
  if (!running_ || frames <= 0) return {};
  std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
  if (source_) source_->render(samples);
  played_ += frames;
  if (source_) source_->played(played_);
  return samples;
}

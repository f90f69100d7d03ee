#pragma once

#include "platform/audio/AudioOutput.h"

#include <vector>

// An output for tests and benchmarks: nothing plays until someone pulls, and what is pulled has
// played. The puller's thread is the output's thread.
class FakeAudioOutput final : public AudioOutput {
 public:
  void setSource(AudioRenderSource* source) override { source_ = source; }
  Result<void> start() override;
  bool isRunning() const override { return running_; }
  qint64 framesPlayed() const override { return played_; }

  // Renders `frames` frames, counts them as played and returns them. A stream that is not running
  // plays nothing: the result is empty.
  std::vector<float> pull(qint64 frames);

  // The next start() fails with this message, as a sound server that cannot be reached would.
  void failNextStart(const QString& message) { startFailure_ = message; }
  int startCount() const { return starts_; }

 private:
  AudioRenderSource* source_ = nullptr;
  bool running_ = false;
  qint64 played_ = 0;
  int starts_ = 0;
  QString startFailure_;
};

#pragma once

#include "base/Error.h"

#include <QtGlobal>

#include <span>

// What an output asks of the one who feeds it. Both calls come on the output's own thread.
class AudioRenderSource {
 public:
  virtual ~AudioRenderSource() = default;
  // Fills every sample (mono float at AudioOutput::sampleRate); silence where there is nothing.
  virtual void render(std::span<float> samples) = 0;
  // The output has now played `framesPlayed` frames since it started (rendered frames that are
  // still buffered on their way to the speakers are not counted).
  virtual void played(qint64 framesPlayed) = 0;
};

// A float output stream, mono at 24000 Hz (the sound server converts to the device). It pulls its
// audio from one render source on a thread of its own and counts the frames that have played.
class AudioOutput {
 public:
  static constexpr int sampleRate = 24000;

  virtual ~AudioOutput() = default;

  // Thread-safe. Once it returns, the previous source is not called any more; nullptr plays silence.
  virtual void setSource(AudioRenderSource* source) = 0;
  // Connects and starts the stream; does nothing when it already runs. A stream that the sound
  // server has dropped counts as not running, so a later start connects afresh.
  virtual Result<void> start() = 0;
  virtual bool isRunning() const = 0;
  // Frames played since the stream started. Thread-safe.
  virtual qint64 framesPlayed() const = 0;
};

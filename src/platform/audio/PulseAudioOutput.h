#pragma once

#include "platform/audio/AudioOutput.h"

#include <QString>

#include <atomic>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// The sound server's playback stream: one float32 mono stream at 24000 Hz over libpulse's threaded
// main loop, whose thread renders the audio. The client is listed under the application's name.
// The stream asks for about 100 ms of buffered audio, so a pause or a seek is heard at once.
class PulseAudioOutput final : public AudioOutput {
 public:
  explicit PulseAudioOutput(QString clientName = QStringLiteral("Tarnwick"));
  ~PulseAudioOutput() override;
  PulseAudioOutput(const PulseAudioOutput&) = delete;
  PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

  void setSource(AudioRenderSource* source) override;
  Result<void> start() override;
  bool isRunning() const override;
  qint64 framesPlayed() const override { return played_.load(); }

 private:
  static void contextStateChanged(pa_context* context, void* self);
  static void streamStateChanged(pa_stream* stream, void* self);
  static void streamWantsData(pa_stream* stream, size_t bytes, void* self);
  Result<void> connectLocked();
  void disconnectLocked();
  QString contextError() const;

  QString clientName_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  AudioRenderSource* source_ = nullptr;  // read and written under the main loop's lock
  qint64 written_ = 0;                   // frames handed to the server, on the loop's thread
  std::atomic<qint64> played_ = 0;
};

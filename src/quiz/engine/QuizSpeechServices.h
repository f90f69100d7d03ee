#pragma once

#include "platform/audio/AudioFilePlayer.h"

#include <memory>

class CaptureBackend;
class Clock;
class LocalSpeechService;

// What the quiz speaks and listens through. Every field left empty is the system's own: the model
// service, the sound server's playback stream and microphone, and Clock::shared(). Tests put fakes
// in their place.
struct QuizSpeechServices {
  // The Kokoro voices and synthesis.
  std::shared_ptr<LocalSpeechService> localSpeech;
  // Where question audio and the platform voice are heard.
  AudioFilePlayer::OutputFactory outputs;
  // Where spoken answers are recorded from.
  std::shared_ptr<CaptureBackend> capture;
  // The progress and meter timers.
  Clock* clock = nullptr;
};

#pragma once

#include "base/Error.h"
#include "model_service/ModelTokenTiming.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

// Speech synthesis with espeak-ng. The engine keeps global state, so every call takes one lock;
// connections are served on threads of their own and simply queue here.
class EspeakSynthesizer {
 public:
  struct Speech {
    std::vector<std::int16_t> samples;  // mono
    int sampleRate = 0;
    QList<ModelTokenTiming> words;  // each spoken word with its start and end, in seconds
  };

  // Loads the engine and its data once; later calls return the first outcome.
  Result<void> warm();

  // The espeak-ng voice for a Kokoro voice name ("af_heart", "bm_george", ...).
  static Result<QString> voiceForKokoro(const QString& kokoroVoice);
  // The espeak-ng voice for a voice style "F1"-"F5" / "M1"-"M5" in a language such as "en".
  static Result<QString> voiceForStyle(const QString& style, const QString& language);

  // The base pitch (0-100) and the rate in words per minute at speed 1.0 of every voice.
  static constexpr int normalPitch = 50;
  static constexpr int normalRate = 175;

  // speed 1.0 is the engine's normal rate; the rate is kept within what stays intelligible.
  Result<Speech> synthesize(const QString& text, const QString& espeakVoice, float speed);

 private:
  Result<void> warmLocked();

  std::mutex mutex_;
  bool tried_ = false;
  std::optional<Error> warmError_;
};

#pragma once

#include "base/Error.h"
#include "platform/speech/SpokenAudio.h"

#include <QString>

// Speech synthesis with espeak-ng: the model service's voices and the application's platform
// voice. The engine keeps global state, so every call in the process takes one lock, whichever
// object makes it; callers on other threads simply queue here. Synchronous: call it off the main
// thread.
class EspeakSynthesizer {
 public:
  using SpokenWord = ::SpokenWord;
  using Speech = SpokenAudio;

  // Loads the engine and its data once per process; later calls return the first outcome.
  Result<void> warm();

  // The espeak-ng voice for a Kokoro voice name ("af_heart", "bm_george", ...).
  static Result<QString> voiceForKokoro(const QString& kokoroVoice);
  // The espeak-ng voice for a voice style "F1"-"F5" / "M1"-"M5" in a language such as "en".
  static Result<QString> voiceForStyle(const QString& style, const QString& language);
  // Whether `voice` is a plain voice name ("en-us", "en+f3"): only such names reach the engine's
  // voice lookup, which would otherwise read whatever file a name leads to.
  static bool isPlainVoiceName(const QString& voice);

  // The base pitch (0-100) and the rate in words per minute at speed 1.0 of every voice.
  static constexpr int normalPitch = 50;
  static constexpr int normalRate = 175;

  // speed 1.0 is the engine's normal rate; the rate is kept within what stays intelligible.
  Result<Speech> synthesize(const QString& text, const QString& espeakVoice, float speed);

  // How an American speaker says one English word, in the phones of the CMU pronouncing
  // dictionary that the live recogniser listens for ("xticks": "EH K S T IH K S"), from the
  // engine's own reading of it. A word of anything but letters and apostrophes, or one whose
  // phonemes have no such phones, is an error.
  Result<QString> recogniserPronunciation(const QString& word);
};

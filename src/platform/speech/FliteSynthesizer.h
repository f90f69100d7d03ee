#pragma once

#include "base/Error.h"
#include "platform/speech/SpokenAudio.h"

#include <QString>
#include <QStringList>

// Speech synthesis with Flite's English voices: the model service's local voice for English text.
// Each voice is loaded once per process, on its first use. Flite's utterance machinery shares the
// voices' features between callers, so every call in the process takes one lock, whichever object
// makes it. Synchronous: call it off the main thread.
class FliteSynthesizer {
 public:
  using Speech = SpokenAudio;

  // The voices this build carries: "slt" (US female), "rms" (US male), "awb" (Scottish male) and
  // "kal" (US male, a small diphone voice).
  static const QStringList& voices();
  static bool hasVoice(const QString& voice);

  // The rate every synthesis is delivered at: the narration pipeline's, so that no chunk needs
  // converting on its way to the speakers.
  static constexpr int outputRate = 24000;

  // Loads the voice; later calls for it return at once.
  Result<void> warm(const QString& voice);

  // speed 1.0 is the voice's own pace; it is kept within what stays intelligible. The words are
  // the text's tokens that the voice speaks, each with the time from its first sound to its last;
  // tokens that make no sound (a lone full stop, a dash) have no entry.
  Result<Speech> synthesize(const QString& text, const QString& voice, float speed);

  // The words the voice says for `text`, as its own reading of tokens expands them ("12" becomes
  // "twelve", "Dr" "doctor"); silent tokens say none.
  Result<QStringList> spokenWords(const QString& text, const QString& voice);
};

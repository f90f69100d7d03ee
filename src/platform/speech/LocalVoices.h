#pragma once

#include "base/Error.h"

#include <QString>

#include <optional>

// The local voices by the ids the application knows them by (the Kokoro voices "af_heart" ...
// "bm_fable" and the voice styles "F1" ... "M5") and what speaks them here: a Flite voice for
// English, espeak-ng's voice for the language otherwise, with the id's own variant so that voices
// stay distinguishable.
namespace LocalVoices {

enum class Engine { flite, espeak };

struct Voice {
  Engine engine = Engine::flite;
  QString name;  // a FliteSynthesizer voice, or an espeak-ng voice name

  bool operator==(const Voice&) const = default;
};

// The Flite voice of a Kokoro voice or a voice style; none for any other id.
std::optional<QString> fliteVoice(const QString& id);

// Whether a language tag names English; no tag at all is English, as the requests that carry none
// were always English.
bool isEnglish(const QString& language);

// The voice for a Kokoro voice id in `language` ("Unknown Kokoro voice: …" otherwise).
Result<Voice> forKokoro(const QString& id, const QString& language);
// The voice for a voice style in `language` ("Unknown voice style: …" otherwise).
Result<Voice> forStyle(const QString& style, const QString& language);

}  // namespace LocalVoices

#pragma once

#include "base/Error.h"

#include <QString>

// The files the service keeps for its Supertonic voices (ModelServicePaths::supertonicModelFolder()):
// the engine manifest "tts.json" maps every voice style to its Flite voice, and
// "voice_styles/<style>.json" holds one style's engine and voice. The application reads their
// presence to tell whether the engine is set up. Written whole or not at all.
namespace SupertonicModelFiles {

// Writes the manifest and the style's file. style: one of the ten voice styles, else an error.
Result<void> write(const QString& style);

}  // namespace SupertonicModelFiles

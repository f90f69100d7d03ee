#pragma once

#include "model_service/ClientError.h"

#include <QCoroTask>
#include <QString>

class TarnwickModelServiceClient;

// The local Supertonic engine as the settings see it: whether its files are in the user's
// speech-model cache (ModelServicePaths::supertonicModelFolder(), kept by the model service) and
// getting it ready for a voice. The checks only look at the file system, are computed on each call
// and never fail.

// The voice-style rule: the configured voice trimmed and upper-cased when it is one of F1-F5 or
// M1-M5, else "M1".
QString supertonicVoiceStyle(const QString& configuredVoice);

// Whether the engine manifest "tts.json" exists.
bool supertonicModelInstalled();
// Whether the style file of the configured voice (after the voice-style rule) exists.
bool supertonicVoiceStyleInstalled(const QString& configuredVoice);

// Has the model service warm Supertonic for the configured voice (after the voice-style rule);
// the service writes the engine's files as it does. Fails with the service's error unchanged.
// client: the shared client when null.
QCoro::Task<ClientResult<void>> prepareSupertonicVoice(QString configuredVoice,
                                                       TarnwickModelServiceClient* client = nullptr);

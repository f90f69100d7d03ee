#pragma once

#include "base/Error.h"
#include "model_service/ClientError.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the model service listens and where it may write. Everything lives in a per-user folder
// closed to other users, so no other account can reach the socket or plant files in the way.
namespace ModelServicePaths {

// The folder under the user's cache ($XDG_CACHE_HOME) where the application keeps the speech
// models' downloadable files for the service to read.
inline const QString speechModelCacheFolderName = QStringLiteral("TarnwickSpeechModels");

// $XDG_CACHE_HOME/<speechModelCacheFolderName> (~/.cache/... without XDG_CACHE_HOME). Computed on
// each call from the environment, on both sides of the socket.
QString speechModelCacheFolder();

// The Supertonic engine's files, which the service writes when it warms the engine for a voice
// style: <cache>/Models/supertonic-3 with the engine manifest "tts.json" and one
// "voice_styles/<style>.json" per style.
QString supertonicModelFolder();
QString supertonicManifestPath();
// The ten voice styles, F1-F5 and M1-M5.
const QStringList& supertonicVoiceStyles();
// None for a name outside supertonicVoiceStyles(), which never reaches a path.
std::optional<QString> supertonicVoiceStylePath(const QString& style);

// Where the application keeps the language models of its documents for the live recogniser:
// <speech model cache>/DocumentModels.
QString documentLanguageModelFolder();
// The service's check of a requested language model: an existing file that, with links resolved,
// lies inside documentLanguageModelFolder(). Returns the resolved path.
Result<QString> acceptLanguageModelPath(const QString& requested);

// $XDG_RUNTIME_DIR when it is an existing folder of this user closed to others; otherwise
// <temp>/tarnwick-<uid>, created 0700 (an existing one must be ours and private).
ClientResult<QString> runtimeFolder();

// The listening socket: runtime folder + TarnwickModelServiceProtocol::socketFileName(). A path that
// does not fit a Unix socket address is refused rather than silently cut short.
ClientResult<QString> socketPath();

// The only folder the service writes audio into (runtime folder + "/Tarnwick", created 0700, ours).
// Callers make their work folders inside it and pass output paths there.
ClientResult<QString> outputFolder();

// The service's check of a requested output path: absolute, its folder existing and, with links
// resolved, inside outputFolder(); the file itself may not be a folder. Returns the resolved path.
Result<QString> acceptOutputPath(const QString& requested);

// Longest socket path a Unix socket address holds (its terminating NUL excluded).
int maxSocketPathBytes();

}  // namespace ModelServicePaths

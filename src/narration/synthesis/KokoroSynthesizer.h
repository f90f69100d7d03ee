#pragma once

#include "base/Error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class HttpClient;
class TarnwickModelServiceClient;

// The application's side of the Kokoro voice files: the folder in the user's cache that the model
// service reads them from, whether a voice is there, and fetching missing ones from the model hub.
// Everything lives in the file system; the folder is computed on each use.
namespace KokoroSynthesizer {

inline const QString defaultVoice = QStringLiteral("af_heart");
// The voices that can be installed, in the order the installation fetches them.
const QStringList& voices();
bool isKnownVoice(const QString& voice);

// $XDG_CACHE_HOME/<speech-model cache>/Models/kokoro-82m-coreml/ANE (usually under ~/.cache).
QString voiceFolder();
// The file a voice is kept in; none for a name outside voices(), which never reaches a path.
std::optional<QString> voiceFile(const QString& voice);

// Whether the voice's file exists, whatever it holds. False for names outside voices().
bool isVoiceInstalled(const QString& voice);
// Whether the default voice's file exists.
bool isModelInstalled();

// Smallest body accepted as a voice file: anything shorter is an error page, not a voice.
constexpr qsizetype minimumVoiceFileBytes = 100001;

// Makes sure the voice's file exists, fetching it when missing. The file appears complete or not
// at all. http: a client of its own when null.
QCoro::Task<Result<void>> ensureVoiceDownloaded(QString voice, HttpClient* http = nullptr);

// Warms Kokoro in the model service, then fetches every missing voice one after another, reporting
// progress from 0.05 to 1 on the main thread. Files fetched before a failure stay. client: the
// shared client when null.
QCoro::Task<Result<void>> installModel(std::function<void(double)> progress = {},
                                       TarnwickModelServiceClient* client = nullptr, HttpClient* http = nullptr);

}  // namespace KokoroSynthesizer

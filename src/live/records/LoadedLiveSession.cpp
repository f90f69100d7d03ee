#include "live/records/LoadedLiveSession.h"

#include <QDir>
#include <QFileInfo>

std::optional<QUrl> LoadedLiveSession::playableAudioURL() const {
  if (manifest.audioFile && LiveSessionManifest::isPlainFileName(*manifest.audioFile)) {
    const QString path = QDir(folder.toLocalFile()).filePath(*manifest.audioFile);
    if (QFileInfo(path).isFile()) return QUrl::fromLocalFile(path);
  }
  if (manifest.importedAudioPath && !manifest.importedAudioPath->isEmpty() &&
      QFileInfo(*manifest.importedAudioPath).isFile()) {
    return QUrl::fromLocalFile(*manifest.importedAudioPath);
  }
  return std::nullopt;
}

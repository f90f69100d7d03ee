/*
 * Keeps each document's artifacts in a JSON file whose path is worked out again from the key on
 * every call. Saving first tries to read the file already there, moves it aside if that fails, and
 * then replaces it with the new list. Loading decodes the file and sorts the result. Callers get
 * no error: failed saves are logged, and failed loads look like an empty list.
 */
#include "artifacts/store/StudyArtifactFiles.h"

#include "documents/DocumentIdentity.h"
#include "persistence/AppDataFolder.h"
#include "persistence/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcArtifactFiles, "tarnwick.artifacts.files")

QString folderPath() {
  // Located on every call: the data folder is wherever the environment says now.
  const QString path =
      QDir(AppDataFolder::locate(QStringLiteral("study artifacts"), {}).path).filePath(QStringLiteral("Artifacts"));
  // Succeeds when the folder already exists. The result is not checked, so a failure shows only
  // when a file is opened.
  QDir().mkpath(path);
  return path;
}

// Hashing gives a file name of fixed length in hex digits, whatever characters or length the key
// has.
QString artifactFilePath(const QString& key) {
  return QDir(folderPath()).filePath(DocumentIdentity::sha256Hex(key) + QStringLiteral(".json"));
}

// Gives nullopt for a missing file as well as an unreadable one, which is why saving also asks
// whether the file exists.
std::optional<QList<StudyArtifact>> readArtifactFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return StudyArtifact::decodeList(file.readAll());
}

}  // namespace

QUrl studyArtifactsFolderURL() { return QUrl::fromLocalFile(folderPath()); }

QUrl studyArtifactFileURL(const QString& key) { return QUrl::fromLocalFile(artifactFilePath(key)); }

void saveStudyArtifacts(const QList<StudyArtifact>& artifacts, const QString& key, Clock& clock) {
  if (key.isEmpty()) return;
  const QString path = artifactFilePath(key);
  if (QFileInfo(path).exists() && !readArtifactFile(path)) {
    const Result<QString> moved = moveUnreadableFileAside(path, clock.wallNow());
    if (!moved) {
      // Keep the damaged file rather than write over what may still be recovered from it.
      qCWarning(lcArtifactFiles).noquote() << moved.error().message;
      return;
    }
    qCInfo(lcArtifactFiles).noquote() << "Unreadable study artifacts moved to" << *moved;
  }
  // Writes go to a temporary file that replaces the real one on commit; leaving before that keeps
  // the old list.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    qCWarning(lcArtifactFiles).noquote() << "Study artifacts not saved:" << file.errorString();
    return;
  }
  // The result of write can be ignored here: QSaveFile remembers a write error and makes commit
  // fail.
  file.write(StudyArtifact::encodeList(artifacts));
  if (!file.commit()) qCWarning(lcArtifactFiles).noquote() << "Study artifacts not saved:" << file.errorString();
}

QList<StudyArtifact> loadStudyArtifacts(const QString& key) {
  if (key.isEmpty()) return {};
  return sortNewestFirst(readArtifactFile(artifactFilePath(key)).value_or(QList<StudyArtifact>{}));
}

QList<StudyArtifact> sortNewestFirst(QList<StudyArtifact> artifacts) {
  // The comparison has to be strict, since sorting with >= breaks the ordering std::stable_sort
  // requires. Dates 5, 9, 5 become 9, 5, 5, with the two fives in their former order.
  std::stable_sort(artifacts.begin(), artifacts.end(),
                   [](const StudyArtifact& a, const StudyArtifact& b) { return a.createdAt > b.createdAt; });
  return artifacts;
}

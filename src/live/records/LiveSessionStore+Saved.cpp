// The readers of saved session folders and the launch sweep. None of them keeps state or fails:
// a missing or damaged file gives an empty list, an absent value or a skipped folder.

#include "live/records/LiveSessionFiles.h"
#include "live/records/LiveSessionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace {

bool isSessionFolder(const QString& path) {
  return QFileInfo::exists(QDir(path).filePath(QLatin1String(LiveSessionStore::manifestFileName)));
}

// Every entry, hidden ones included; nothing when the path cannot be listed or is no folder.
QStringList entries(const QString& path) {
  QStringList paths;
  const QDir folder(path);
  for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    paths.append(folder.filePath(name));
  }
  return paths;
}

QString manifestPath(const QUrl& folder) {
  return QDir(folder.toLocalFile()).filePath(QLatin1String(LiveSessionStore::manifestFileName));
}

// One record per line; empty lines and lines that do not decode (a bad line, a last line caught
// half written, bytes that are not UTF-8) are skipped and cost nothing but themselves.
template <typename Record>
QList<Record> readJsonLines(const QString& path) {
  QList<Record> records;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return records;
  const QByteArray bytes = file.readAll();
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) continue;
    auto record = Record::fromJson(document.object());
    if (record) records.append(std::move(*record));
  }
  return records;
}

}  // namespace

QList<QUrl> LiveSessionStore::sessionFolders() {
  QStringList found;
  for (const QString& entry : entries(sessionsDirectory().toLocalFile())) {
    if (isSessionFolder(entry)) {
      found.append(entry);
      continue;
    }
    // A holder folder: its own session folders count; nothing deeper is searched.
    for (const QString& child : entries(entry)) {
      if (isSessionFolder(child)) found.append(child);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const QString& a, const QString& b) { return QFileInfo(a).fileName() > QFileInfo(b).fileName(); });
  QList<QUrl> folders;
  folders.reserve(found.size());
  for (const QString& path : found) folders.append(QUrl::fromLocalFile(path));
  return folders;
}

QList<LiveSessionSummary> LiveSessionStore::recentSessions(int limit) {
  QList<LiveSessionSummary> summaries;
  if (limit <= 0) return summaries;
  for (const QUrl& folder : sessionFolders().mid(0, limit)) {
    auto manifest = LiveSessionFiles::readRecord<LiveSessionManifest>(manifestPath(folder));
    if (!manifest) continue;
    const QString intentPath = QDir(folder.toLocalFile()).filePath(QLatin1String(intentFileName));
    summaries.append({folder, std::move(*manifest), LiveSessionFiles::readRecord<LiveSessionIntent>(intentPath)});
  }
  return summaries;
}

std::optional<LoadedLiveSession> LiveSessionStore::loadSession(const QUrl& folder) {
  auto manifest = LiveSessionFiles::readRecord<LiveSessionManifest>(manifestPath(folder));
  if (!manifest) return std::nullopt;
  const QDir dir(folder.toLocalFile());
  LoadedLiveSession session{
      folder,
      std::move(*manifest),
      QUrl::fromLocalFile(dir.filePath(QLatin1String(audioFileName))),
      readJsonLines<LiveTranscriptSegment>(dir.filePath(QLatin1String(transcriptFileName))),
      readJsonLines<LiveSourceSuggestion>(dir.filePath(QLatin1String(suggestionsFileName))),
      LiveSessionFiles::readRecord<LiveSessionInsights>(dir.filePath(QLatin1String(insightsFileName))),
      LiveSessionFiles::readRecord<LiveSessionIntent>(dir.filePath(QLatin1String(intentFileName))),
  };
  return session;
}

QList<QUrl> LiveSessionStore::markInterruptedSessions() {
  QList<QUrl> marked;
  for (const QUrl& folder : sessionFolders()) {
    const QString path = manifestPath(folder);
    auto manifest = LiveSessionFiles::readRecord<LiveSessionManifest>(path);
    if (!manifest || manifest->status != LiveSessionManifest::Status::recording) continue;
    // stoppedAt stays absent; the last heartbeat's time and duration stay as they are.
    manifest->status = LiveSessionManifest::Status::interrupted;
    (void)LiveSessionFiles::saveAtomically(path, LiveSessionFiles::compact(manifest->toJson()));
    marked.append(folder);
  }
  return marked;
}

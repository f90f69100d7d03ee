#include "live/records/LiveSessionStore.h"

#include "base/JsonFields.h"
#include "base/StoredPreference.h"
#include "live/records/LiveJsonLinesFile.h"
#include "live/records/LiveSessionFiles.h"
#include "live/records/LiveSessionIntent.h"
#include "live/records/LiveSessionStoreError.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

QString newHiddenName(const char* prefix, const char* extension) {
  return QLatin1String(prefix) + JsonFields::uuidText(QUuid::createUuid()) + QLatin1String(extension);
}

// rename(2): replaces an existing target in one step, which QFile::rename does not.
bool replaceSessionFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

// ---- the root ----

QUrl LiveSessionStore::defaultSessionsDirectory() {
  return QUrl::fromLocalFile(StandardFolders::applicationData() + QStringLiteral("/LiveSessions"));
}

void LiveSessionStore::setSessionsDirectory(const QUrl& folder) {
  const QString path = StandardFolders::standardizedPath(folder);
  if (StandardFolders::isKernelFolder(path)) return;
  StoredPreference::write(QLatin1String(sessionsDirectoryKey), path);
}

QUrl LiveSessionStore::sessionsDirectory() {
  QUrl root;
  const QString stored = QSettings().value(QLatin1String(sessionsDirectoryKey)).toString();
  for (const QString& candidate : {stored, qEnvironmentVariable(sessionsDirectoryVariable)}) {
    root = StandardFolders::fileUrlForTypedPath(candidate);
    // Never made or written into: a folder of the kernel's is no place for recordings.
    if (!root.isEmpty() && StandardFolders::isKernelFolder(root.toLocalFile())) {
      if (candidate == stored) {
        StoredPreference::refuse(QLatin1String(sessionsDirectoryKey), stored,
                                 QStringLiteral("is a folder of the system, not yours"));
      }
      root.clear();
    }
    if (!root.isEmpty()) break;
  }
  if (root.isEmpty()) root = defaultSessionsDirectory();
  QDir().mkpath(root.toLocalFile());
  return root;
}

QString LiveSessionStore::makeFolderName(const QDateTime& moment) {
  return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss-zzz")) + QLatin1Char('-') +
         JsonFields::uuidText(QUuid::createUuid()).left(8);
}

// ---- one session ----

LiveSessionStore::LiveSessionStore(const QUrl& folder) : folder_(folder), audioURL_(fileURL(audioFileName)) {}

LiveSessionStore::~LiveSessionStore() {
  for (auto* log : {&transcript_, &suggestions_, &performance_}) {
    if (*log) (*log)->close();
  }
  discardNewTranscript();
}

QString LiveSessionStore::filePath(const QString& name) const { return QDir(folder_.toLocalFile()).filePath(name); }

QUrl LiveSessionStore::fileURL(const char* name) const { return QUrl::fromLocalFile(filePath(QLatin1String(name))); }

std::unique_ptr<LiveJsonLinesFile> LiveSessionStore::openLog(const QString& fileName, bool startNew) const {
  auto file = std::make_unique<QFile>(filePath(fileName));
  // Unbuffered: each record reaches the file in one write, where a reader can see it at once.
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | QIODevice::Unbuffered | (startNew ? QIODevice::NewOnly : QIODevice::Append);
  if (!file->open(mode)) return nullptr;
  return std::make_unique<LiveJsonLinesFile>(std::move(file), fileName);
}

Result<std::unique_ptr<LiveSessionStore>> LiveSessionStore::create(const QString& documentTitle,
                                                                   const QString& documentSource) {
  const QDateTime now = Clock::shared().wallNow();
  const QString name = makeFolderName(now);
  const QString path = QDir(sessionsDirectory().toLocalFile()).filePath(name);
  // mkdir rather than mkpath: an existing folder is never taken over.
  if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
    return fail(QStringLiteral("Couldn't create the session folder %1: %2.").arg(path, qt_error_string(errno)));
  }

  std::unique_ptr<LiveSessionStore> store(new LiveSessionStore(QUrl::fromLocalFile(path)));
  store->transcript_ = store->openLog(QLatin1String(transcriptFileName), false);
  store->suggestions_ = store->openLog(QLatin1String(suggestionsFileName), false);
  store->performance_ = store->openLog(QLatin1String(performanceFileName), false);

  LiveSessionManifest& manifest = store->manifest_;
  manifest.id = name;
  manifest.documentTitle = documentTitle;
  manifest.documentSource = documentSource;
  manifest.startedAt = now;
  manifest.lastHeartbeatAt = now;
  manifest.durationMs = 0;
  manifest.status = LiveSessionManifest::Status::recording;
  store->writeManifest();
  return store;
}

Result<std::unique_ptr<LiveSessionStore>> LiveSessionStore::reopenForRetranscription(const QUrl& folder) {
  const QString manifestPath = QDir(folder.toLocalFile()).filePath(QLatin1String(manifestFileName));
  auto manifest = LiveSessionFiles::readRecord<LiveSessionManifest>(manifestPath);
  if (!manifest) return std::unexpected(LiveSessionStoreError::make(LiveSessionStoreError::noReadableManifest));

  std::unique_ptr<LiveSessionStore> store(new LiveSessionStore(folder));
  store->reopened_ = true;
  store->manifest_ = std::move(*manifest);
  // The manifest reader only keeps a plain file name, so this stays inside the folder.
  if (store->manifest_.audioFile) store->audioURL_ = QUrl::fromLocalFile(store->filePath(*store->manifest_.audioFile));

  // The saved transcript stays whole until the new one is complete and committed.
  const QString newName = newHiddenName(".transcript-", ".jsonl");
  store->transcript_ = store->openLog(newName, true);
  if (store->transcript_) store->newTranscriptName_ = newName;
  store->suggestions_ = store->openLog(QLatin1String(suggestionsFileName), false);
  store->performance_ = store->openLog(QLatin1String(performanceFileName), false);
  return store;
}

void LiveSessionStore::writeManifest() {
  const QByteArray bytes = LiveSessionFiles::compact(manifest_.toJson());
  const QString target = filePath(QLatin1String(manifestFileName));
  const QString temporary = filePath(newHiddenName(".session-", ".json"));
  QFile file(temporary);
  bool swapped = false;
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    swapped = written && file.error() == QFileDevice::NoError && replaceSessionFile(temporary, target);
  }
  if (swapped) return;
  QFile direct(target);
  if (direct.open(QIODevice::WriteOnly | QIODevice::Truncate)) direct.write(bytes);
  QFile::remove(temporary);
}

void LiveSessionStore::heartbeat(qint64 durationMs) {
  if (finished_) return;
  const Clock::TimePoint now = Clock::shared().now();
  if (lastHeartbeatWriteAt_ && now - *lastHeartbeatWriteAt_ < heartbeatInterval) return;
  lastHeartbeatWriteAt_ = now;
  manifest_.lastHeartbeatAt = Clock::shared().wallNow();
  manifest_.durationMs = durationMs;
  writeManifest();
}

void LiveSessionStore::appendTranscript(const LiveTranscriptSegment& segment) {
  if (!finished_ && transcript_) transcript_->append(segment.toJson());
}

void LiveSessionStore::appendSuggestion(const LiveSourceSuggestion& suggestion) {
  if (finished_ || !suggestions_) return;
  if (const auto json = suggestion.toJson()) suggestions_->append(*json);
}

void LiveSessionStore::appendPerformance(const LivePerformanceSample& sample) {
  if (finished_ || !performance_) return;
  if (const auto json = sample.toJson()) performance_->append(*json);
}

Result<void> LiveSessionStore::updateIntent(const QString& description, const QStringList& goals) {
  return writeIntent(description, goals, folder_);
}

Result<void> LiveSessionStore::writeIntent(const QString& description, const QStringList& goals, const QUrl& folder) {
  const LiveSessionIntent intent = LiveSessionIntent::make(description, goals, Clock::shared().wallNow());
  return LiveSessionFiles::saveAtomically(QDir(folder.toLocalFile()).filePath(QLatin1String(intentFileName)),
                                          LiveSessionFiles::compact(intent.toJson()));
}

Result<void> LiveSessionStore::commitRetranscription() {
  if (!reopened_ || committed_) return {};
  if (newTranscriptName_.isEmpty() || transcript_->hasFailed()) {
    return fail(QStringLiteral("Couldn't write the whole new transcript of %1; the earlier one is kept.")
                    .arg(folder_.toLocalFile()));
  }
  const QString saved = filePath(QLatin1String(transcriptFileName));
  const QString previous = filePath(QLatin1String(previousTranscriptFileName));
  const QString fresh = filePath(newTranscriptName_);
  const bool hadSaved = QFileInfo::exists(saved);
  if (hadSaved && !replaceSessionFile(saved, previous)) {
    return fail(QStringLiteral("Couldn't keep the earlier transcript of %1: %2.")
                    .arg(folder_.toLocalFile(), qt_error_string(errno)));
  }
  if (!replaceSessionFile(fresh, saved)) {
    const QString reason = qt_error_string(errno);
    if (hadSaved) replaceSessionFile(previous, saved);
    return fail(QStringLiteral("Couldn't save the new transcript of %1: %2.").arg(folder_.toLocalFile(), reason));
  }
  newTranscriptName_.clear();
  committed_ = true;
  return {};
}

void LiveSessionStore::finish(qint64 durationMs, LiveSessionManifest::Status status) {
  if (finished_) return;
  const QDateTime now = Clock::shared().wallNow();
  manifest_.status = status;
  manifest_.stoppedAt = now;
  manifest_.lastHeartbeatAt = now;
  manifest_.durationMs = durationMs;
  writeManifest();
  for (auto* log : {&transcript_, &suggestions_, &performance_}) {
    if (*log) (*log)->close();
  }
  discardNewTranscript();
  finished_ = true;
}

void LiveSessionStore::discardNewTranscript() {
  if (newTranscriptName_.isEmpty()) return;
  QFile::remove(filePath(newTranscriptName_));
  newTranscriptName_.clear();
}

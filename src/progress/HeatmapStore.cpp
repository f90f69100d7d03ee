/*
 * Reads and writes one JSON file per document with its page times and revisit counts. The async
 * calls settle the path on the caller's thread and queue the file work on the serial executor,
 * while load and save do it on the calling thread; both ways end in loadFile and saveFile.
 * Decoding serves both directions: it gives a load its result and tells a save whether the file
 * already there may be replaced.
 */
#include "progress/HeatmapStore.h"

#include "persistence/AppDataFolder.h"
#include "persistence/CommentStore.h"
#include "persistence/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcHeatmap, "tarnwick.progress.heatmap")

namespace {
// "12", "+3", "-2": an optional sign and digits only, within 64 bits.
std::optional<qint64> pageKey(const QString& key) {
  if (key.isEmpty()) return std::nullopt;
  const qsizetype start = (key[0] == u'+' || key[0] == u'-') ? 1 : 0;
  // A sign with no digits after it is not a number.
  if (start == key.size()) return std::nullopt;
  // Checked by hand because toLongLong ignores white space around a number: " 12" would pass as
  // 12.
  for (qsizetype i = start; i < key.size(); ++i) {
    if (key[i] < u'0' || key[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = key.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Pages that fit an int; a larger page cannot be one of ours.
std::optional<int> positivePage(const QString& key) {
  const auto page = pageKey(key);
  // The caller skips a page refused here, such as "0" or "-2", and keeps the rest of the snapshot.
  if (!page || *page <= 0 || *page > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*page);
}
}  // namespace

HeatmapStore& HeatmapStore::shared() {
  static HeatmapStore store;
  return store;
}

QFuture<HeatmapSnapshot> HeatmapStore::loadAsync(const QString& documentId) {
  // The path is taken here, on the caller's thread, so the job writes where the caller meant.
  return executor_.run([path = snapshotPath(documentId)] { return loadFile(path); });
}

QFuture<void> HeatmapStore::saveAsync(const QString& documentId, const QHash<int, double>& pageTimings,
                                      const QHash<int, int>& pageRevisits, const QDateTime& savedAt) {
  // The maps and the time are captured by value, so the job writes them as they were at the call,
  // whatever the caller changes while it waits.
  return executor_.run([=, path = snapshotPath(documentId)] { saveFile(path, pageTimings, pageRevisits, savedAt); });
}

QString HeatmapStore::heatmapsDirectory() {
  // Located on every call: the data folder is where the environment says now.
  const QString folder =
      QDir(AppDataFolder::locate(QStringLiteral("reading progress"), {}).path).filePath(QStringLiteral("heatmaps"));
  QDir().mkpath(folder);
  return folder;
}

QString HeatmapStore::snapshotPath(const QString& documentId) {
  // Ids can come from a workspace's identity file: named by the comments folder's rule, so
  // no id can reach outside the folder.
  return QDir(heatmapsDirectory()).filePath(CommentStore::fileStem(documentId) + QStringLiteral(".json"));
}

std::optional<HeatmapSnapshot> HeatmapStore::decode(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  const QJsonValue timings = root.value(QStringLiteral("pageTimings"));
  const QJsonValue revisits = root.value(QStringLiteral("pageRevisits"));
  // The time is not handed back, but a snapshot without it counts as incomplete.
  if (!timings.isObject() || !revisits.isObject() || !root.value(QStringLiteral("updatedAt")).isDouble()) {
    return std::nullopt;
  }
  HeatmapSnapshot snapshot;
  const QJsonObject timingObject = timings.toObject();
  for (auto it = timingObject.begin(); it != timingObject.end(); ++it) {
    // A value of the wrong kind rejects the whole snapshot, even under a key that would be
    // skipped; a number that is merely zero or negative drops its own entry.
    if (!it.value().isDouble()) return std::nullopt;
    const double seconds = it.value().toDouble();
    const auto page = positivePage(it.key());
    if (page && seconds > 0 && std::isfinite(seconds)) snapshot.pageTimings.insert(*page, seconds);
  }
  const QJsonObject revisitObject = revisits.toObject();
  for (auto it = revisitObject.begin(); it != revisitObject.end(); ++it) {
    const double count = it.value().toDouble();
    // Counts must be whole, so 2.5 rejects the snapshot. The limit is 2 to the power of 53, up to
    // which a double holds each whole number exactly.
    if (!it.value().isDouble() || count != std::floor(count) || std::abs(count) > 9007199254740992.0) {
      return std::nullopt;
    }
    const auto page = positivePage(it.key());
    // A count too large for an int is kept as the largest one: 3000000000 becomes 2147483647.
    if (page && count > 0)
      snapshot.pageRevisits.insert(*page, int(std::min(count, double(std::numeric_limits<int>::max()))));
  }
  return snapshot;
}

HeatmapSnapshot HeatmapStore::load(const QString& documentId) { return loadFile(snapshotPath(documentId)); }

void HeatmapStore::save(const QString& documentId, const QHash<int, double>& pageTimings,
                        const QHash<int, int>& pageRevisits, const QDateTime& savedAt) {
  saveFile(snapshotPath(documentId), pageTimings, pageRevisits, savedAt);
}

HeatmapSnapshot HeatmapStore::loadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A damaged file loads as empty maps, just like a missing one, and is left in place until the
  // next save.
  return decode(file.readAll()).value_or(HeatmapSnapshot{});
}

void HeatmapStore::saveFile(const QString& path, const QHash<int, double>& pageTimings,
                            const QHash<int, int>& pageRevisits, const QDateTime& savedAt) {
  if (QFile existing(path); QFileInfo(path).isFile()) {
    // A file that cannot be opened counts as unreadable too, not just one that fails to decode.
    const bool readable = existing.open(QIODevice::ReadOnly) && decode(existing.readAll()).has_value();
    existing.close();
    if (!readable) {
      const Result<QString> moved = moveUnreadableFileAside(path, savedAt);
      // When the old file cannot be moved, this save is given up so that the old data stays where
      // it is.
      if (!moved) {
        qCWarning(lcHeatmap).noquote() << moved.error().message;
        return;
      }
    }
  }

  QJsonObject timings;
  for (auto it = pageTimings.cbegin(); it != pageTimings.cend(); ++it) {
    if (it.key() >= 1 && it.value() > 0) timings.insert(QString::number(it.key()), it.value());
  }
  QJsonObject revisits;
  for (auto it = pageRevisits.cbegin(); it != pageRevisits.cend(); ++it) {
    if (it.key() >= 1 && it.value() > 0) revisits.insert(QString::number(it.key()), it.value());
  }
  // The time is in seconds since 1970 with milliseconds as the fraction: 1500 ms is written as
  // 1.5.
  const QJsonObject snapshot{{QStringLiteral("pageTimings"), timings},
                             {QStringLiteral("pageRevisits"), revisits},
                             {QStringLiteral("updatedAt"), double(savedAt.toMSecsSinceEpoch()) / 1000.0}};
  // The data goes to a temporary file that takes the old one's place on commit, so an interrupted
  // save leaves the old snapshot whole. A failed write makes commit fail, which is why its result
  // is not checked separately.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
  if (!file.commit()) qCWarning(lcHeatmap).noquote() << "could not write" << path << file.errorString();
}

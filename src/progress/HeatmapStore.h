#pragma once

#include "platform/SerialExecutor.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

// A document's page times and revisits as saved in its heatmap file.
struct HeatmapSnapshot {
  QHash<int, double> pageTimings;
  QHash<int, int> pageRevisits;
};

// Keeps each document's heatmap in $XDG_DATA_HOME/Tarnwick/heatmaps/<name>.json, so reading
// progress outlives the document's tab and the process. All file work runs on the store's own
// serial executor: the async calls return futures that main-thread coroutines await, and saves
// run in the order they were asked for, so the last one decides the file.
class HeatmapStore {
 public:
  // The one instance, kept for the life of the process.
  static HeatmapStore& shared();

  QFuture<HeatmapSnapshot> loadAsync(const QString& documentId);
  QFuture<void> saveAsync(const QString& documentId, const QHash<int, double>& pageTimings,
                          const QHash<int, int>& pageRevisits, const QDateTime& savedAt);
  SerialExecutor& executor() { return executor_; }

  // The blocking forms the executor runs.
  // The folder, created when missing (the temporary folder's when there is no data folder).
  static QString heatmapsDirectory();
  static QString snapshotPath(const QString& documentId);
  // Empty maps when there is no usable snapshot.
  static HeatmapSnapshot load(const QString& documentId);
  // Only pages from 1 with values above 0 are written; empty maps still write a file. A file
  // that cannot be decoded is moved aside first, never overwritten.
  static void save(const QString& documentId, const QHash<int, double>& pageTimings,
                   const QHash<int, int>& pageRevisits, const QDateTime& savedAt);
  // The snapshot in a file's data; none when the data is not a complete snapshot.
  static std::optional<HeatmapSnapshot> decode(const QByteArray& data);

 private:
  static HeatmapSnapshot loadFile(const QString& path);
  static void saveFile(const QString& path, const QHash<int, double>& pageTimings, const QHash<int, int>& pageRevisits,
                       const QDateTime& savedAt);

  SerialExecutor executor_;
};

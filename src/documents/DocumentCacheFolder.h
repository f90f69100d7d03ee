#pragma once

#include "base/Error.h"

#include <QJsonObject>
#include <QString>

// A cache folder of one JSON file per document id, each named by the SHA-256 of the id so that
// no id can lead out of the folder.
class DocumentCacheFolder {
 public:
  // An empty folder means the standard cache called `name` ($XDG_CACHE_HOME/Tarnwick/<name>).
  DocumentCacheFolder(const QString& folder, const QString& name);

  const QString& path() const { return path_; }
  QString filePath(const QString& documentId) const;

  // Replaces the document's file in one step, so a reader never sees half of it. `what` names
  // the cache in the error ("the outline cache").
  Result<void> write(const QString& documentId, const QJsonObject& json, const QString& what) const;
  // The same for bytes already encoded, for files whose key order is fixed (QJsonObject sorts).
  Result<void> write(const QString& documentId, const QByteArray& bytes, const QString& what) const;

 private:
  QString path_;
};

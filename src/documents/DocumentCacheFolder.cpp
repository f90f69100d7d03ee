/*
 * Stores one JSON file per document id in a cache folder, either the given one or the standard
 * cache folder for the name. The JSON overload only serialises and hands its bytes to the other,
 * which does the writing.
 */
#include "documents/DocumentCacheFolder.h"

#include "documents/DocumentIdentity.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

DocumentCacheFolder::DocumentCacheFolder(const QString& folder, const QString& name)
    : path_(folder.isEmpty() ? StandardFolders::cacheFolder(name) : QDir::cleanPath(folder)) {}

// The same id leads to the same path, so a later write replaces the earlier file.
QString DocumentCacheFolder::filePath(const QString& documentId) const {
  return QDir(path_).filePath(DocumentIdentity::sha256Hex(documentId) + QStringLiteral(".json"));
}

Result<void> DocumentCacheFolder::write(const QString& documentId, const QJsonObject& json, const QString& what) const {
  return write(documentId, QJsonDocument(json).toJson(QJsonDocument::Compact), what);
}

Result<void> DocumentCacheFolder::write(const QString& documentId, const QByteArray& bytes, const QString& what) const {
  if (!QDir().mkpath(path_)) return fail(QStringLiteral("Could not create the cache folder \"%1\".").arg(path_));
  QSaveFile file(filePath(documentId));
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("Could not write %1: %2").arg(what, file.errorString()));
  }
  // The result needs no check here: QSaveFile remembers a write error and commit then fails,
  // leaving an existing file untouched.
  file.write(bytes);
  if (!file.commit()) return fail(QStringLiteral("Could not write %1: %2").arg(what, file.errorString()));
  return {};
}

#pragma once

#include "base/Error.h"
#include "documents/DocumentCacheFolder.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a cached set of page texts must match to be reused: the page count, and the size and
// modification time of the local file it was read from.
struct PageTextStamp {
  int pageCount = 0;
  qint64 fileSize = 0;
  double fileMTime = 0;  // seconds since 2001-01-01 UTC, with fraction

  // The stamp of a local file as it is now; none when it cannot be read.
  static std::optional<PageTextStamp> ofFile(const QString& path, int pageCount);
};

// The page texts of documents, one JSON file per document id in a cache folder:
// {"version":1,"pageCount":N,"fileSize":…,"fileMTime":…,"pages":[…]}, named by the SHA-256 of
// the id so that no id can lead out of the folder.
class PageTextCache {
 public:
  static constexpr int version = 1;

  // An empty folder means the standard one ($XDG_CACHE_HOME/Tarnwick/PageText).
  explicit PageTextCache(const QString& folder = {});

  const QString& folder() const { return folder_.path(); }
  QString filePath(const QString& documentId) const { return folder_.filePath(documentId); }

  // The cached texts when the file is readable, of this version and matches the stamp; a
  // missing, damaged or stale file reads as none.
  std::optional<QStringList> read(const QString& documentId, const PageTextStamp& stamp) const;
  // Replaces the file in one step, so a reader never sees half of it.
  Result<void> write(const QString& documentId, const PageTextStamp& stamp, const QStringList& pages) const;

 private:
  DocumentCacheFolder folder_;
};

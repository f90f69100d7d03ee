#pragma once

#include "base/Error.h"
#include "documents/DocumentCacheFolder.h"
#include "documents/Section.h"

#include <QList>
#include <QString>

#include <optional>

// Outlines worked out for documents, one JSON file per document id:
// {"version":1,"pageCount":N,"sections":[{"title","pageIndex","level"}]}, named by the
// SHA-256 of the id. Sections read back get new ids.
class DocumentStructureCache {
 public:
  static constexpr int version = 1;

  // An empty folder means the standard one ($XDG_CACHE_HOME/Tarnwick/DocumentStructure).
  explicit DocumentStructureCache(const QString& folder = {});

  const QString& folder() const { return folder_.path(); }
  QString filePath(const QString& documentId) const { return folder_.filePath(documentId); }

  // None for a file that is missing, damaged, of another version or another page count, or
  // with a section outside the document.
  std::optional<QList<Section>> read(const QString& documentId, int pageCount) const;
  // Replaces the file in one step.
  Result<void> write(const QString& documentId, int pageCount, const QList<Section>& sections) const;

 private:
  DocumentCacheFolder folder_;
};

#pragma once

#include <QDateTime>
#include <QString>

// One document of the recent list: one row per source, newest first.
struct PersistedRecentDocument {
  qint64 id = 0;  // row id given by SQLite; kept when the source is opened again
  QString title;
  QString source;   // path or URL, unique
  QString docType;  // the document-type word of the caller
  QDateTime lastOpenedAt;

  bool operator==(const PersistedRecentDocument&) const = default;
};

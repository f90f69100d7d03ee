#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A discussion anchored on an exact quote on one page of a document; one row of passage_thread.
// Threads are archived, never deleted; at most one active thread exists per document, page and
// exact quote.
struct PassageThread {
  QString id;
  QString documentId;
  int pageIndex = 0;  // 0-based
  QString quote;      // exact text, case and white space included
  QDateTime createdAt;
  std::optional<QDateTime> archivedAt;  // absent while the thread is active

  bool isArchived() const { return archivedAt.has_value(); }

  bool operator==(const PassageThread&) const = default;
};

#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

// The open document's reading progress at one moment: what the assistant's reading reports are
// made from. The application state takes one at the start of every assistant call and one for
// every report. Pages are 1-based.
struct AgentReadingCheckpoint {
  QDateTime capturedAt;
  // As the document store computes it, also when nothing is open.
  QString documentId;
  // "Untitled" without a document.
  QString documentTitle;
  // The current path or URL, trimmed.
  QString source;
  // 0 without a document or pages.
  qint64 currentPage = 0;
  qint64 totalPages = 0;
  // Seconds read per page, revisits per page, pages visited and the pages in the order entered,
  // as the progress store holds them.
  QHash<int, double> pageTimings;
  QHash<int, int> pageRevisits;
  QSet<int> pagesVisited;
  QList<int> recentPageHistory;
  // How many pages were ever appended to that history, which keeps only its newest entries: the
  // pages entered between two checkpoints are the ones appended between their counts.
  qint64 recentPageHistoryTotal = 0;
};

#pragma once

#include "assistant/AgentReadingCheckpoint.h"
#include "base/OrderedJsonWriter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <optional>

// The reading reports the assistant's two progress tools answer with, made from checkpoints and
// written as compact JSON with sorted keys and escaped slashes. Absent values are left out; times
// are ISO 8601 in UTC with milliseconds; seconds are rounded half away from zero. Pages 1-based.

// One page with its reading time.
struct AgentReadingPageTime {
  qint64 page = 0;
  qint64 seconds = 0;

  OrderedJsonValue toJson() const;
  bool operator==(const AgentReadingPageTime&) const = default;
};

// Where the reader is in the open document and how it has been read.
struct AgentReadingProgressReport {
  QString documentId;
  QString documentTitle;
  QString source;
  qint64 currentPage = 0;
  qint64 totalPages = 0;
  // The position in percent with one decimal.
  double percentComplete = 0;
  qint64 pagesVisitedCount = 0;
  QList<qint64> pagesVisited;  // ascending
  // The newest 20 entries of the history, oldest first.
  QList<qint64> recentPages;
  qint64 sessionReadingSeconds = 0;
  // Pages revisited at least once, by page.
  QMap<qint64, qint64> revisitedPages;
  // Up to 8 pages with the most time, most first.
  QList<AgentReadingPageTime> topPagesByTime;

  static AgentReadingProgressReport make(const AgentReadingCheckpoint& checkpoint);
  OrderedJsonValue toJson() const;
};

// What was read between the checkpoint of the previous assistant call (the baseline) and now.
struct AgentPagesSinceLastCallReport {
  bool hasPreviousAgentCall = false;
  std::optional<QDateTime> previousAgentCallAt;
  QDateTime currentAgentCallAt;
  std::optional<qint64> elapsedSeconds;
  bool documentChanged = false;
  QString documentId;
  QString documentTitle;
  qint64 currentPage = 0;
  qint64 totalPages = 0;
  // Every page entered, newly visited or read since, ascending (in history order without a
  // baseline).
  QList<qint64> pagesSinceLastAgentCall;
  QList<qint64> recentPagesSinceLastAgentCall;
  QList<qint64> newlyVisitedPages;  // ascending
  // Up to 20 pages that gained more than half a second, lowest pages first.
  QList<AgentReadingPageTime> pagesWithNewReadingTime;

  static AgentPagesSinceLastCallReport make(const AgentReadingCheckpoint& current,
                                            const std::optional<AgentReadingCheckpoint>& baseline);
  OrderedJsonValue toJson() const;
};

// What a report answers when it cannot be written.
inline QString agentReadingEncodingErrorJson() {
  return QStringLiteral(R"({"error":"Unable to encode reading progress."})");
}
// A report's JSON as the tools answer it.
QString agentReadingReportText(const OrderedJsonValue& report);
// Written bytes as text; the encoding error unless they are valid UTF-8.
QString agentReadingReportText(const QByteArray& json);

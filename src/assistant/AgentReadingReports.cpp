/*
 * Turns reading checkpoints into two reports and their JSON text. One make() summarises a single
 * checkpoint; the other compares the current checkpoint with an optional baseline, taking three
 * paths: no baseline, another document, or the same document, where only differences count. Each
 * toJson() builds an ordered value, which agentReadingReportText() writes and checks as UTF-8.
 * Nothing here keeps state, so a report depends only on the checkpoints passed in.
 */
#include "assistant/AgentReadingReports.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype readingReportRecentPages = 20;
constexpr qsizetype readingReportTopPages = 8;
constexpr qsizetype readingReportNewTimePages = 20;
// Less than this since the baseline is no new reading.
constexpr double readingReportNewTimeThreshold = 0.5;

qint64 roundedSeconds(double seconds) { return qint64(std::round(seconds)); }

QString readingReportTime(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

OrderedJsonValue readingReportPages(const QList<qint64>& pages) {
  OrderedJsonValue array = OrderedJsonValue::array();
  for (const qint64 page : pages) array.append(page);
  return array;
}

OrderedJsonValue readingReportTimes(const QList<AgentReadingPageTime>& times) {
  OrderedJsonValue array = OrderedJsonValue::array();
  for (const AgentReadingPageTime& time : times) array.append(time.toJson());
  return array;
}

// A QSet iterates in no dependable order, so the sort is what makes the list repeatable.
QList<qint64> ascendingPages(const QSet<int>& pages) {
  QList<qint64> sorted(pages.cbegin(), pages.cend());
  std::ranges::sort(sorted);
  return sorted;
}

// The clamp keeps the iterator arithmetic inside the list: asking for 20 of 7 entries returns all
// 7, still oldest first.
QList<qint64> lastHistoryEntries(const QList<int>& history, qsizetype count) {
  const qsizetype kept = std::clamp<qsizetype>(count, 0, history.size());
  return QList<qint64>(history.cend() - kept, history.cend());
}

// The pages entered after the baseline: those appended to the history since its count, all of
// the kept history when more were appended than it keeps (or when it was emptied since).
QList<qint64> historySince(const AgentReadingCheckpoint& current, const AgentReadingCheckpoint& baseline) {
  // A history kept without its count is counted by its length, as it was before it was full.
  const qint64 now = std::max<qint64>(current.recentPageHistoryTotal, current.recentPageHistory.size());
  const qint64 then = std::max<qint64>(baseline.recentPageHistoryTotal, baseline.recentPageHistory.size());
  // Counts are compared, not contents, because the kept list may have dropped old entries. With
  // totals of 105 now and 100 then, the last 5 entries are new.
  const qint64 appended = now - then;
  // A negative difference means the count restarted after the baseline. Either way the kept
  // history is all that can be reported.
  if (appended < 0 || appended >= current.recentPageHistory.size()) {
    return lastHistoryEntries(current.recentPageHistory, current.recentPageHistory.size());
  }
  return lastHistoryEntries(current.recentPageHistory, qsizetype(appended));
}

}  // namespace

OrderedJsonValue AgentReadingPageTime::toJson() const {
  return OrderedJsonValue::object({{QStringLiteral("page"), page}, {QStringLiteral("seconds"), seconds}});
}

AgentReadingProgressReport AgentReadingProgressReport::make(const AgentReadingCheckpoint& checkpoint) {
  AgentReadingProgressReport report;
  report.documentId = checkpoint.documentId;
  report.documentTitle = checkpoint.documentTitle;
  report.source = checkpoint.source;
  report.currentPage = checkpoint.currentPage;
  report.totalPages = checkpoint.totalPages;
  // Without a valid page and page count the percentage stays 0, which also avoids dividing by
  // zero.
  if (checkpoint.currentPage >= 1 && checkpoint.totalPages >= 1) {
    // Scaling by 10 around the rounding keeps one decimal: page 1 of 3 gives 333.3, rounded to
    // 333, then 33.3.
    report.percentComplete =
        std::round(double(checkpoint.currentPage) / double(checkpoint.totalPages) * 100.0 * 10.0) / 10.0;
  }
  report.pagesVisitedCount = checkpoint.pagesVisited.size();
  report.pagesVisited = ascendingPages(checkpoint.pagesVisited);
  report.recentPages = lastHistoryEntries(checkpoint.recentPageHistory, readingReportRecentPages);

  double total = 0;
  QList<std::pair<int, double>> timed;
  for (auto it = checkpoint.pageTimings.cbegin(); it != checkpoint.pageTimings.cend(); ++it) {
    // Summed unrounded, so the session total can differ from the sum of the listed pages: two
    // pages of 1.4 seconds show 1 each, but the total is 3.
    total += it.value();
    if (it.value() > 0) timed.append({it.key(), it.value()});
  }
  report.sessionReadingSeconds = roundedSeconds(total);
  // Most time first; equal times by page, so that the report reads the same every time.
  std::ranges::sort(timed, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  // first() requires a count no larger than the list, hence the min. Seconds are rounded only
  // after ranking, so 9.4 still comes before 9.1 though both show 9.
  for (const auto& [page, seconds] : timed.first(std::min(timed.size(), readingReportTopPages))) {
    report.topPagesByTime.append({page, roundedSeconds(seconds)});
  }
  for (auto it = checkpoint.pageRevisits.cbegin(); it != checkpoint.pageRevisits.cend(); ++it) {
    if (it.value() > 0) report.revisitedPages.insert(it.key(), it.value());
  }
  return report;
}

OrderedJsonValue AgentReadingProgressReport::toJson() const {
  OrderedJsonValue revisited = OrderedJsonValue::object();
  for (auto it = revisitedPages.cbegin(); it != revisitedPages.cend(); ++it) {
    // JSON object keys are strings, so the page number is written as decimal text.
    revisited.insert(QString::number(it.key()), it.value());
  }
  return OrderedJsonValue::object({
      {QStringLiteral("documentId"), documentId},
      {QStringLiteral("documentTitle"), documentTitle},
      {QStringLiteral("source"), source},
      {QStringLiteral("currentPage"), currentPage},
      {QStringLiteral("totalPages"), totalPages},
      {QStringLiteral("percentComplete"), percentComplete},
      {QStringLiteral("pagesVisitedCount"), pagesVisitedCount},
      {QStringLiteral("pagesVisited"), readingReportPages(pagesVisited)},
      {QStringLiteral("recentPages"), readingReportPages(recentPages)},
      {QStringLiteral("sessionReadingSeconds"), sessionReadingSeconds},
      {QStringLiteral("revisitedPages"), revisited},
      {QStringLiteral("topPagesByTime"), readingReportTimes(topPagesByTime)},
  });
}

// The baseline must be the checkpoint of the previous call, captured before current; passing the
// same one twice reports nothing new.
AgentPagesSinceLastCallReport AgentPagesSinceLastCallReport::make(
    const AgentReadingCheckpoint& current, const std::optional<AgentReadingCheckpoint>& baseline) {
  AgentPagesSinceLastCallReport report;
  report.currentAgentCallAt = current.capturedAt;
  report.documentId = current.documentId;
  report.documentTitle = current.documentTitle;
  report.currentPage = current.currentPage;
  report.totalPages = current.totalPages;

  // With no baseline, everything in the checkpoint counts as new. previousAgentCallAt and
  // elapsedSeconds stay unset, so toJson() omits them.
  if (!baseline) {
    report.recentPagesSinceLastAgentCall = lastHistoryEntries(current.recentPageHistory, readingReportRecentPages);
    for (const qint64 page : report.recentPagesSinceLastAgentCall) {
      // Keeps the first occurrence only, in history order: 3, 4, 3 becomes 3, 4.
      if (!report.pagesSinceLastAgentCall.contains(page)) report.pagesSinceLastAgentCall << page;
    }
    report.newlyVisitedPages = ascendingPages(current.pagesVisited);
    QList<qint64> timed;
    for (auto it = current.pageTimings.cbegin(); it != current.pageTimings.cend(); ++it) {
      // Any positive time qualifies here, without the half-second threshold used below, so a page
      // read for 0.3 seconds is listed with 0.
      if (it.value() > 0) timed << it.key();
    }
    std::ranges::sort(timed);
    for (const qint64 page : timed.first(std::min(timed.size(), readingReportNewTimePages))) {
      report.pagesWithNewReadingTime.append({page, roundedSeconds(current.pageTimings.value(int(page)))});
    }
    return report;
  }

  report.hasPreviousAgentCall = true;
  report.previousAgentCallAt = baseline->capturedAt;
  // Milliseconds are divided as a double so that the fraction survives to be rounded: 1500 ms
  // gives 2.
  report.elapsedSeconds = qint64(std::round(double(baseline->capturedAt.msecsTo(current.capturedAt)) / 1000.0));
  report.documentChanged = current.documentId != baseline->documentId;

  // Both start as the full current values and are reduced only if the document is the same. Page
  // numbers of another document mean nothing here, so after a change all visits and times count as
  // new.
  QSet<int> newlyVisited = current.pagesVisited;
  QHash<int, double> newTime = current.pageTimings;
  if (report.documentChanged) {
    report.recentPagesSinceLastAgentCall = lastHistoryEntries(current.recentPageHistory, readingReportRecentPages);
  } else {
    // Unlike the other two paths, this one is not cut to 20 entries.
    report.recentPagesSinceLastAgentCall = historySince(current, *baseline);
    newlyVisited.subtract(baseline->pagesVisited);
    // A page absent from the baseline reads as 0 and keeps its whole time. 12 seconds now against
    // 9 before leaves 3. newTime is a copy, so the checkpoint is untouched.
    for (auto it = newTime.begin(); it != newTime.end(); ++it) it.value() -= baseline->pageTimings.value(it.key());
  }
  QList<AgentReadingPageTime> gained;
  for (auto it = newTime.cbegin(); it != newTime.cend(); ++it) {
    // Tested before rounding and strictly: a gain of exactly 0.5 is dropped, while 0.6 is listed
    // as 1. Negative differences drop out as well.
    if (it.value() > readingReportNewTimeThreshold) gained.append({it.key(), roundedSeconds(it.value())});
  }
  // Must come before the cut to 20 below, since hash order would otherwise decide which pages
  // survive.
  std::ranges::sort(gained, {}, &AgentReadingPageTime::page);
  report.newlyVisitedPages = ascendingPages(newlyVisited);

  // Unites the three sources without duplicates. It uses the uncut gained list, so a page can
  // appear here and still be missing from pagesWithNewReadingTime.
  QSet<int> since(newlyVisited);
  for (const qint64 page : report.recentPagesSinceLastAgentCall) since.insert(int(page));
  for (const AgentReadingPageTime& time : gained) since.insert(int(time.page));
  report.pagesSinceLastAgentCall = ascendingPages(since);
  report.pagesWithNewReadingTime = gained.first(std::min(gained.size(), readingReportNewTimePages));
  return report;
}

OrderedJsonValue AgentPagesSinceLastCallReport::toJson() const {
  OrderedJsonValue json = OrderedJsonValue::object({
      {QStringLiteral("hasPreviousAgentCall"), hasPreviousAgentCall},
      {QStringLiteral("currentAgentCallAt"), readingReportTime(currentAgentCallAt)},
      {QStringLiteral("documentChanged"), documentChanged},
      {QStringLiteral("documentId"), documentId},
      {QStringLiteral("documentTitle"), documentTitle},
      {QStringLiteral("currentPage"), currentPage},
      {QStringLiteral("totalPages"), totalPages},
      {QStringLiteral("pagesSinceLastAgentCall"), readingReportPages(pagesSinceLastAgentCall)},
      {QStringLiteral("recentPagesSinceLastAgentCall"), readingReportPages(recentPagesSinceLastAgentCall)},
      {QStringLiteral("newlyVisitedPages"), readingReportPages(newlyVisitedPages)},
      {QStringLiteral("pagesWithNewReadingTime"), readingReportTimes(pagesWithNewReadingTime)},
  });
  // Added only when set, so a reader of the JSON sees no key rather than a null.
  if (previousAgentCallAt) json.insert(QStringLiteral("previousAgentCallAt"), readingReportTime(*previousAgentCallAt));
  if (elapsedSeconds) json.insert(QStringLiteral("elapsedSeconds"), *elapsedSeconds);
  return json;
}

QString agentReadingReportText(const OrderedJsonValue& report) {
  OrderedJsonWriter::Options options;
  options.format = OrderedJsonWriter::Format::compact;
  // Sorted keys make the text independent of the order in which toJson() inserts them.
  options.keyOrder = OrderedJsonWriter::KeyOrder::sorted;
  options.escapeSlashes = true;
  return agentReadingReportText(OrderedJsonWriter::write(report, options));
}

QString agentReadingReportText(const QByteArray& json) {
  // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
  // call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() returns a lazy result; converting it to QString does the work, so hasError() means
  // something only after this line.
  const QString text = decoder.decode(json);
  // Empty input decodes without error but is not JSON, so it is tested separately.
  if (decoder.hasError() || json.isEmpty()) return agentReadingEncodingErrorJson();
  return text;
}

/*
 * Empties the reading state in one step and derives the statistics from the seconds per page,
 * computed afresh on each call.
 */
#include "progress/ProgressStore.h"

#include <algorithm>

void ProgressStore::reset() {
  setComments({});
  setPageTimings({});
  setPageRevisits({});
  pagesVisited.clear();
  recentPageHistory.clear();
  recentPageHistoryTotal = 0;
  trackedPage.reset();
  pageEnteredAt.reset();
  trackedPageVisitSeconds = 0;
  // Copies of the handle share its flag, so a save already waiting sees the cancellation.
  if (saveTask) saveTask->cancel();
}

std::optional<ProgressStats> ProgressStore::stats() const {
  ProgressStats stats;
  for (auto it = pageTimings_.cbegin(); it != pageTimings_.cend(); ++it) {
    if (it.value() > 0) stats.entries.append({it.key(), it.value()});
  }
  // From here the list has an entry, which first(), last() and the average's division rely on.
  if (stats.entries.isEmpty()) return std::nullopt;
  // The hash has no fixed order; sorting by page first lets the stable sort below settle ties by
  // page.
  std::ranges::sort(stats.entries, {}, &ProgressPageStat::page);
  for (const ProgressPageStat& entry : stats.entries) stats.totalTime += entry.time;
  // Stable by time: among equal times the lowest page comes first and the highest last.
  QList<ProgressPageStat> byTime = stats.entries;
  std::ranges::stable_sort(byTime, {}, &ProgressPageStat::time);
  stats.fastest = byTime.first();
  stats.slowest = byTime.last();
  stats.pagesRead = int(stats.entries.size());
  stats.avgTime = stats.totalTime / stats.pagesRead;
  return stats;
}

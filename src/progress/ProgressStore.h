#pragma once

#include "base/Store.h"
#include "progress/Comment.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

struct ProgressPageStat {
  int page = 0;
  double time = 0;  // seconds

  bool operator==(const ProgressPageStat&) const = default;
};

struct ProgressStats {
  int pagesRead = 0;
  double totalTime = 0;
  double avgTime = 0;
  ProgressPageStat fastest;
  ProgressPageStat slowest;
  QList<ProgressPageStat> entries;  // by ascending page
};

// The handle of a pending debounced save: cancelling it stops the save if it has not yet passed
// its check. Copies share one flag.
class ProgressSaveTask {
 public:
  void cancel() const { *cancelled_ = true; }
  bool isCancelled() const { return *cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

// The reading progress of the document in the active tab: seconds per page, revisits, the pages
// visited and their order, the page being timed and the reader's comments. The tracking rules
// live in ProgressController; the store only holds the fields, reset() and the statistics.
// Main thread only.
class ProgressStore : public Store {
  Q_OBJECT
 public:
  static constexpr int recentPageHistoryLimit = 40;

  using Store::Store;

  // Published.
  const QList<Comment>& comments() const { return comments_; }
  void setComments(const QList<Comment>& value) { assign(comments_, value); }
  const QHash<int, double>& pageTimings() const { return pageTimings_; }
  void setPageTimings(const QHash<int, double>& value) { assign(pageTimings_, value); }
  const QHash<int, int>& pageRevisits() const { return pageRevisits_; }
  void setPageRevisits(const QHash<int, int>& value) { assign(pageRevisits_, value); }

  // Plain: nobody redraws for these.
  std::optional<QDateTime> pageEnteredAt;
  std::optional<int> trackedPage;
  QSet<int> pagesVisited;
  QList<int> recentPageHistory;  // oldest first, never two equal neighbours
  // How many pages were ever appended to recentPageHistory, which keeps only its newest entries.
  qint64 recentPageHistoryTotal = 0;
  std::optional<ProgressSaveTask> saveTask;
  // Seconds credited to trackedPage since it was entered. Timer snapshots restart
  // pageEnteredAt but not this, so the visit as a whole is what the activity log records.
  double trackedPageVisitSeconds = 0;
  // A modal or overlay covers the document: the time that passes is not reading.
  bool documentCovered = false;

  // Empties everything, comments included, and cancels a pending save.
  void reset();

  // Figures over the pages with time; none when no page has any.
  std::optional<ProgressStats> stats() const;

 private:
  QList<Comment> comments_;
  QHash<int, double> pageTimings_;
  QHash<int, int> pageRevisits_;
};

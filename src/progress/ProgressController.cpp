/*
 * Measures how long each page is read and how often it is returned to, and keeps the figures in
 * ProgressStore and in the document's saved heatmap. Time runs from pageEnteredAt:
 * snapshotCurrentPageTime credits it during a visit, and updateReadingProgressForPageChange closes
 * the visit when the page turns. resetTracking begins a document and starts the restores, which
 * apply their result only if that document is still the current one. Page changes and credited
 * time lead to a delayed save, and persistProgressNow writes without the delay.
 */
#include "progress/ProgressController.h"

#include "persistence/Database.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressStore.h"
#include "progress/ReadingActivityLog.h"

#include <QCoroFuture>
#include <QMetaObject>

#include <algorithm>

ProgressController::ProgressController(Clock& clock, FailureReporter report, QObject* parent)
    : QObject(parent), clock_(clock), commentStore_(std::move(report)) {}

ProgressController::~ProgressController() = default;

// Returns the seconds credited, or 0 when the interval is outside the limits, which themselves
// still count. It leaves pageEnteredAt alone: a caller that got credit must restart it, or the
// same seconds are counted twice.
double ProgressController::recordDwell(int page, ProgressStore& progress) const {
  if (!progress.pageEnteredAt || page < 1) return 0;
  const double interval = double(progress.pageEnteredAt->msecsTo(clock_.wallNow())) / 1000.0;
  if (interval < shortestCreditedInterval || interval > longestCreditedInterval) return 0;
  QHash<int, double> timings = progress.pageTimings();
  timings[page] += interval;
  progress.setPageTimings(timings);
  return interval;
}

// Only a repeat in direct succession is dropped: 3, 3, 4, 3 is kept as 3, 4, 3.
void ProgressController::recordRecentPage(int page, ProgressStore& progress) {
  if (page <= 0) return;
  QList<int>& history = progress.recentPageHistory;
  if (!history.isEmpty() && history.last() == page) return;
  history.append(page);
  // Counts the entries trimmed below as well, so it can grow past the length of the list.
  ++progress.recentPageHistoryTotal;
  if (history.size() > ProgressStore::recentPageHistoryLimit) {
    history.remove(0, history.size() - ProgressStore::recentPageHistoryLimit);
  }
}

int ProgressController::clampedCurrentPage(const ProgressRuntime& runtime) {
  const int count = runtime.driver ? runtime.driver->pageCount() : 0;
  // With 10 pages, 12 becomes 10 and 0 becomes 1; no current page counts as 1. The outer max wins,
  // so a document without pages still gives 1.
  return std::max(std::min(runtime.currentPage().value_or(1), count), 1);
}

void ProgressController::resetTracking(const ProgressRuntime& runtime) {
  ProgressStore* progress = runtime.progress;
  if (!progress) return;
  progress->setPageTimings({});
  progress->setPageRevisits({});
  progress->pagesVisited.clear();
  progress->recentPageHistory.clear();
  progress->recentPageHistoryTotal = 0;
  progress->pageEnteredAt.reset();
  progress->trackedPage.reset();
  progress->trackedPageVisitSeconds = 0;
  // A save still waiting is dropped and the figures are already cleared, so whoever needs the last
  // document's newest figures on disk calls persistProgressNow before the document changes.
  if (progress->saveTask) progress->saveTask->cancel();
  // No document, or one without pages: nothing to track, and no comments of another document
  // may stay to be saved under this one's id.
  if (!runtime.driver || runtime.driver->pageCount() < 1) {
    progress->setComments({});
    return;
  }
  const int page = clampedCurrentPage(runtime);
  progress->trackedPage = page;
  progress->pageEnteredAt = clock_.wallNow();
  // The opening page counts as visited at once, so coming back to it later is a revisit.
  progress->pagesVisited.insert(page);
  recordRecentPage(page, *progress);

  const QString documentId = runtime.currentDocumentId();
  // Neither restore is waited for; both get the id they were started for and a function that tells
  // the current one.
  restoreHeatmap(documentId, progress, runtime.currentDocumentId);
  loadComments(documentId, progress, runtime.currentDocumentId);
}

// Restores only while both tables are empty, so figures already gathered do not trigger another
// load.
void ProgressController::hydrateHeatmapIfNeeded(const QString& documentId, const ProgressRuntime& runtime) {
  ProgressStore* progress = runtime.progress;
  if (!progress || !progress->pageTimings().isEmpty() || !progress->pageRevisits().isEmpty()) return;
  restoreHeatmap(documentId, progress, runtime.currentDocumentId);
}

QCoro::Task<> ProgressController::restoreHeatmap(QString documentId, QPointer<ProgressStore> progress,
                                                 std::function<QString()> currentDocumentId) {
  QFuture<HeatmapSnapshot> loading = HeatmapStore::shared().loadAsync(documentId);
  const HeatmapSnapshot snapshot = co_await loading;
  // The reader may have moved to another document while the file was read.
  if (!progress || currentDocumentId() != documentId) co_return;
  // Starts from the figures as they are now, since time may have been credited during the load.
  // Pages missing from the snapshot keep theirs; for the others the saved value is taken.
  QHash<int, double> timings = progress->pageTimings();
  for (auto it = snapshot.pageTimings.cbegin(); it != snapshot.pageTimings.cend(); ++it) {
    if (it.key() <= 0 || it.value() <= 0) continue;
    timings.insert(it.key(), it.value());
    progress->pagesVisited.insert(it.key());
  }
  QHash<int, int> revisits = progress->pageRevisits();
  for (auto it = snapshot.pageRevisits.cbegin(); it != snapshot.pageRevisits.cend(); ++it) {
    if (it.key() <= 0) continue;
    revisits.insert(it.key(), std::max(it.value(), 0));
    // A saved count of 0 is no proof of a visit, so the page is not marked and the next turn to it
    // is not taken for a revisit.
    if (it.value() > 0) progress->pagesVisited.insert(it.key());
  }
  progress->setPageTimings(timings);
  progress->setPageRevisits(revisits);
}

// Each call cancels the waiting save and starts the delay anew, so a run of changes ends in one
// write. This relies on the copies of a ProgressSaveTask sharing one cancelled state.
void ProgressController::scheduleHeatmapSave(ProgressStore& progress, const QString& documentId) {
  if (progress.saveTask) progress.saveTask->cancel();
  const ProgressSaveTask task;
  progress.saveTask = task;
  // The id and figures are copied now, not when the delay ends, so one document's figures cannot
  // be written under another's id.
  clock_.schedule(heatmapSaveDelay, this,
                  [this, task, documentId, timings = progress.pageTimings(), revisits = progress.pageRevisits()] {
                    if (!task.isCancelled()) saveHeatmap(documentId, timings, revisits);
                  });
}

QFuture<void> ProgressController::saveHeatmap(const QString& documentId, const QHash<int, double>& pageTimings,
                                              const QHash<int, int>& pageRevisits) {
  return HeatmapStore::shared().saveAsync(documentId, pageTimings, pageRevisits, clock_.wallNow());
}

QList<PassageThread> ProgressController::archivedThreads(const std::optional<QString>& documentId,
                                                         const Database& database) {
  if (!documentId) return {};
  QList<PassageThread> threads = database.passageThreads(documentId, std::nullopt, true);
  // The query's answer can include threads that are not archived. What remains is sorted newest
  // first, with equal times in the order the database gave.
  threads.removeIf([](const PassageThread& thread) { return !thread.isArchived(); });
  std::ranges::stable_sort(threads, std::greater{}, &PassageThread::createdAt);
  return threads;
}

void ProgressController::setDocumentCovered(bool covered, const ProgressRuntime& runtime) {
  ProgressStore* progress = runtime.progress;
  if (!progress || progress->documentCovered == covered) return;
  // Must come before the flag changes: once documentCovered is true, the snapshot credits nothing
  // and the time read so far would be lost.
  if (covered) snapshotCurrentPageTime(runtime);
  progress->documentCovered = covered;
  // The clock starts again here, so the covered stretch is not counted as reading.
  if (!covered && progress->trackedPage) progress->pageEnteredAt = clock_.wallNow();
}

void ProgressController::snapshotCurrentPageTime(const ProgressRuntime& runtime) {
  ProgressStore* progress = runtime.progress;
  if (!progress || !runtime.driver || !progress->trackedPage) return;
  if (progress->documentCovered) {
    // Nobody reads the page under a modal: the interval only starts again.
    progress->pageEnteredAt = clock_.wallNow();
    return;
  }
  // A stretch that is still too short leaves pageEnteredAt as it is and keeps growing until a
  // later call can credit it.
  const double credited = recordDwell(*progress->trackedPage, *progress);
  if (credited > 0) {
    progress->pageEnteredAt = clock_.wallNow();
    progress->trackedPageVisitSeconds += credited;
    scheduleHeatmapSave(*progress, runtime.currentDocumentId());
  } else if (progress->pageEnteredAt &&
             double(progress->pageEnteredAt->msecsTo(clock_.wallNow())) / 1000.0 > longestCreditedInterval) {
    // Away too long (asleep, idle): that stretch is not reading, but what follows is.
    progress->pageEnteredAt = clock_.wallNow();
  }
}

void ProgressController::updateReadingProgressForPageChange(const ProgressRuntime& runtime) {
  ProgressStore* progress = runtime.progress;
  if (!progress) return;
  // Copied before trackedPage is overwritten; the time credit, the log entry and the flashcard
  // step all concern the page being left.
  const std::optional<int> oldPage = progress->trackedPage;
  if (runtime.driver && runtime.driver->pageCount() > 0) {
    const int newPage = clampedCurrentPage(runtime);
    // The first page tracked only opens a visit: there is no page left behind to credit, log or
    // save.
    if (!progress->trackedPage) {
      progress->trackedPage = newPage;
      progress->pageEnteredAt = clock_.wallNow();
      progress->trackedPageVisitSeconds = 0;
      progress->pagesVisited.insert(newPage);
      recordRecentPage(newPage, *progress);
    } else if (newPage != *progress->trackedPage) {
      const double credited = progress->documentCovered ? 0.0 : recordDwell(*oldPage, *progress);
      // The whole visit, timer snapshots included, not only the stretch since the last one.
      const double visit = progress->trackedPageVisitSeconds + credited;
      if (visit >= shortestLoggedVisit) {
        // The log is the desktop's, not ours: a failed line never disturbs tracking.
        (void)appendReadingActivity(runtime.currentDocumentId(), runtime.driver->title(), *oldPage, visit,
                                    runtime.activityLogPath, clock_.wallNow());
      }
      progress->trackedPage = newPage;
      progress->pageEnteredAt = clock_.wallNow();
      progress->trackedPageVisitSeconds = 0;
      // Checked before the page is inserted below, otherwise every first visit would count as a
      // revisit.
      if (progress->pagesVisited.contains(newPage)) {
        QHash<int, int> revisits = progress->pageRevisits();
        revisits[newPage] += 1;
        progress->setPageRevisits(revisits);
      }
      progress->pagesVisited.insert(newPage);
      recordRecentPage(newPage, *progress);
      scheduleHeatmapSave(*progress, runtime.currentDocumentId());
    }
  }
  // Uses the page's total time, earlier visits and restored figures included, not just the visit
  // that ended.
  if (oldPage && progress->trackedPage != oldPage && runtime.autoFlashcardsEnabled &&
      progress->pageTimings().value(*oldPage) >= flashcardPageTime) {
    // Queued, so the extraction starts from the event loop after this method has returned. The
    // function and index are copied because `runtime` is only a reference; page 5 is passed as
    // index 4.
    QMetaObject::invokeMethod(
        this, [extract = runtime.runAutomaticFlashcardExtraction, index = *oldPage - 1] { extract(index); },
        Qt::QueuedConnection);
  }
}

// Does not credit the running interval; a caller that wants it included calls
// snapshotCurrentPageTime first.
void ProgressController::persistProgressNow(const ProgressRuntime& runtime) {
  if (!runtime.progress || !runtime.driver) return;
  saveHeatmap(runtime.currentDocumentId(), runtime.progress->pageTimings(), runtime.progress->pageRevisits());
}

#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "persistence/CommentStore.h"
#include "platform/SerialExecutor.h"
#include "progress/Comment.h"
#include "progress/ProgressRuntime.h"
#include "threads/records/PassageThread.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>

class Database;
class ProgressStore;

// The rules of reading-time tracking and of the reader's comments. It keeps no reading state:
// every operation takes the store, or a runtime bundle, it works on. A page is credited the time
// since it was entered when the reader leaves it and every 5 s while they stay; heatmaps are
// saved 350 ms after the last change and at once on tab switches and at quit. Main thread only;
// file work runs on serial executors (the heatmap store's, and this controller's for comments).
class ProgressController : public QObject {
  Q_OBJECT
 public:
  static constexpr double shortestCreditedInterval = 0.2;
  static constexpr double longestCreditedInterval = 600;
  static constexpr std::chrono::milliseconds heatmapSaveDelay{350};
  static constexpr double shortestLoggedVisit = 5;
  static constexpr double flashcardPageTime = 5;

  explicit ProgressController(Clock& clock = Clock::shared(), FailureReporter report = {}, QObject* parent = nullptr);
  ~ProgressController() override;

  // Tracking.
  // Credits the time since pageEnteredAt to the page when it lies within 0.2...600 s; answers
  // the seconds credited (0 for none). Never moves pageEnteredAt.
  double recordDwell(int page, ProgressStore& progress) const;
  // Appends the page to the recent history unless it is already last; keeps the last 40.
  static void recordRecentPage(int page, ProgressStore& progress);
  // After an open: starts tracking afresh on the viewer's page and loads the document's heatmap
  // and comments. A document without pages tracks nothing and has no comments.
  void resetTracking(const ProgressRuntime& runtime);
  // After a tab switch: restores the heatmap unless the store already holds times or revisits.
  void hydrateHeatmapIfNeeded(const QString& documentId, const ProgressRuntime& runtime);
  // Sets the snapshot's pages into the store if the document is still current when it is loaded.
  QCoro::Task<> restoreHeatmap(QString documentId, QPointer<ProgressStore> progress,
                               std::function<QString()> currentDocumentId);
  // Saves 350 ms from now unless another scheduling, resetTracking or reset() comes first.
  void scheduleHeatmapSave(ProgressStore& progress, const QString& documentId);
  QFuture<void> saveHeatmap(const QString& documentId, const QHash<int, double>& pageTimings,
                            const QHash<int, int>& pageRevisits);
  // The document's archived passage threads, newest first.
  static QList<PassageThread> archivedThreads(const std::optional<QString>& documentId, const Database& database);

  // The steps the application runs.
  // Every 5 s and before a tab switch or quit: credits the tracked page and restarts its interval.
  void snapshotCurrentPageTime(const ProgressRuntime& runtime);
  // When a modal or overlay comes over the document or leaves it: the time until it came is
  // credited, and while it stays nothing is, the tracked page's interval starting again when it
  // leaves.
  void setDocumentCovered(bool covered, const ProgressRuntime& runtime);
  // When the viewer's page label changes: credits the page left and moves tracking to the new one.
  void updateReadingProgressForPageChange(const ProgressRuntime& runtime);
  // Writes the active document's heatmap now, beside any pending debounced save.
  void persistProgressNow(const ProgressRuntime& runtime);

  // Comments.
  QString commentsFilePath(const QString& documentId) { return commentStore_.commentsFilePath(documentId); }
  // Replaces the store's comments with the document's file if the document is still current.
  QCoro::Task<> loadComments(QString documentId, QPointer<ProgressStore> progress,
                             std::function<QString()> currentDocumentId);
  // Writes the list as the document's comments file, moving an undecodable file aside first.
  QCoro::Task<Result<void>> saveComments(QList<Comment> comments, QString documentId);
  // "# Comments — title", then each comment by page and time.
  static QString commentsMarkdown(const QString& title, const QList<Comment>& comments);
  // Adds a comment on the viewer's page and saves the list; a failed save is reported.
  QCoro::Task<> addComment(QString text, ProgressRuntime runtime);
  // The Markdown onto the clipboard; exportComments refuses an empty list.
  void exportComments(const ProgressRuntime& runtime);
  void copyCommentsMarkdown(const ProgressRuntime& runtime);
  // Blocks until the comment file work given so far is done.
  void waitForCommentFiles() { commentFiles_.waitForDone(); }

 private:
  static int clampedCurrentPage(const ProgressRuntime& runtime);

  Clock& clock_;
  CommentStore commentStore_;
  SerialExecutor commentFiles_;
};

/*
 * Keeps the quick-open state and runs its two delayed loads: recent pages, read on a later turn
 * through yield, and the folder scan, whose result comes back through a future watcher. appear()
 * chains them, starting the scan once the first recent page is in. Each load remembers the counter
 * value it started with, and a result whose number is no longer current is dropped.
 */
#include "workspaces/QuickOpenSession.h"

#include "base/HopJitter.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>

QuickOpenSession::QuickOpenSession(Sources sources, QObject* parent) : Store(parent), sources_(std::move(sources)) {
  if (!sources_.runScan) {
    sources_.runScan = [](QList<QUrl> folders) {
      QThreadPool* pool = QThreadPool::globalInstance();
      return QtConcurrent::run(pool,
                               HopJitter::around([folders] { return QuickOpenLibrary::scanLibraryFolders(folders); }));
    };
  }
  if (!sources_.yield) {
    sources_.yield = [](std::function<void()> step) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
    };
  }
}

QuickOpenSession::~QuickOpenSession() = default;

QList<QuickOpenDocument> QuickOpenSession::filteredDocuments() const {
  return QuickOpenLibrary::filteredDocuments(scope_, query_, loadedRecentDocuments_, libraryDocuments_);
}

void QuickOpenSession::appear() {
  const quint64 appearance = ++appearance_;
  QPointer<QuickOpenSession> weak(this);
  resetRecentDocuments([weak, appearance] {
    // changed() goes out just before this runs, and a listener may call appear() again from it.
    // The older appearance then leaves the scan to the newer one.
    if (weak && weak->appearance_ == appearance) weak->scanLibrary();
  });
}

void QuickOpenSession::resetRecentDocuments(std::function<void()> then) {
  // Raising the generation also makes isLoadingRecentDocuments() false while an old page still
  // waits, so the load below is not turned away.
  ++recentGeneration_;
  loadedRecentDocuments_.clear();
  recentOffset_ = 0;
  hasMoreRecentDocuments_ = true;
  emit changed();
  loadMoreRecentDocuments(std::move(then));
}

void QuickOpenSession::loadMoreRecentDocuments(std::function<void()> then) {
  if (isLoadingRecentDocuments() || !hasMoreRecentDocuments_) {
    if (then) then();
    return;
  }
  const quint64 generation = recentGeneration_;
  loadingGeneration_ = generation;
  emit changed();
  QPointer<QuickOpenSession> weak(this);
  sources_.yield([weak, generation, then = std::move(then)] {
    if (weak) weak->finishRecentPage(generation, then);
  });
}

void QuickOpenSession::finishRecentPage(quint64 generation, const std::function<void()>& then) {
  // A reset came in while this page waited: the list it was for is gone.
  if (generation != recentGeneration_) return;
  const QList<LibraryItem> page = sources_.loadRecentPage
                                      ? sources_.loadRecentPage(QuickOpenLibrary::recentPageSize, recentOffset_)
                                      : QList<LibraryItem>();
  const auto outcome = QuickOpenLibrary::appendRecentPage(loadedRecentDocuments_, page);
  // Added in 64 bits, so the sum cannot overflow before it is held to INT_MAX.
  recentOffset_ = int(std::min<qint64>(qint64(recentOffset_) + outcome.advance, INT_MAX));
  hasMoreRecentDocuments_ = outcome.hasMore;
  // Cleared before changed() and `then`, so either may ask for the next page at once.
  loadingGeneration_.reset();
  emit changed();
  if (then) then();
}

void QuickOpenSession::scanLibrary() {
  const QList<QUrl> folders = sources_.libraryFolders ? sources_.libraryFolders() : QList<QUrl>();
  // One scan at a time over the same folders; other folders start over, and the older scan's
  // result is dropped when it lands.
  if (isScanning_ && folders == scanningFolders_) return;
  // If scan 1 still runs when other folders start scan 2, the landing of 1 is ignored and
  // isScanning_ stays true until 2 is in.
  const quint64 scan = ++scanGeneration_;
  scanningFolders_ = folders;
  isScanning_ = true;
  scanMessage_.clear();
  emit changed();
  const QFuture<QList<QuickOpenDocument>> future = sources_.runScan(folders);
  // Owned by the session: a result that lands after the modal closed goes nowhere.
  auto* watcher = new QFutureWatcher<QList<QuickOpenDocument>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folders, scan] {
    watcher->deleteLater();
    if (scan != scanGeneration_) return;
    const QFuture<QList<QuickOpenDocument>> done = watcher->future();
    // A future can finish without a result, for instance when it was cancelled; an empty list then
    // ends the scan.
    finishScan(folders, done.resultCount() > 0 ? done.result() : QList<QuickOpenDocument>());
  });
  // Set after the connection, so the finish of a scan that is already done is not missed.
  watcher->setFuture(future);
}

void QuickOpenSession::finishScan(const QList<QUrl>& folders, const QList<QuickOpenDocument>& documents) {
  // Until this point the list of the previous scan stays in place, so its rows remain during a new
  // scan.
  libraryDocuments_ = documents;
  isScanning_ = false;
  scanMessage_ = QuickOpenLibrary::scanSummary(folders, documents.size());
  emit changed();
}

#pragma once

#include "base/Store.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the quick-open modal shows while it is up: the query and scope, the library list of the
// last scan and the recent documents paged in so far, with the flows that fill them. It starts
// empty with every presentation and is dropped with the modal. Main thread only.
class QuickOpenSession : public Store {
  Q_OBJECT
 public:
  struct Sources {
    // One page of recent documents, newest first; an empty page on any failure.
    std::function<QList<LibraryItem>(int limit, int offset)> loadRecentPage;
    // The library folders as the settings resolve them now.
    std::function<QList<QUrl>()> libraryFolders;
    // Scans the folders away from the main thread (QtConcurrent when not set).
    std::function<QFuture<QList<QuickOpenDocument>>(QList<QUrl>)> runScan;
    // Runs the step on a later turn of the main thread (the next event-loop turn when not set).
    std::function<void(std::function<void()>)> yield;
  };

  explicit QuickOpenSession(Sources sources, QObject* parent = nullptr);
  ~QuickOpenSession() override;

  const QString& query() const { return query_; }
  void setQuery(const QString& query) { assign(query_, query); }
  void clearQuery() { setQuery(QString()); }
  QuickOpenScope scope() const { return scope_; }
  void setScope(QuickOpenScope scope) { assign(scope_, scope); }

  const QList<QuickOpenDocument>& libraryDocuments() const { return libraryDocuments_; }
  const QList<QuickOpenDocument>& loadedRecentDocuments() const { return loadedRecentDocuments_; }
  int recentOffset() const { return recentOffset_; }
  bool hasMoreRecentDocuments() const { return hasMoreRecentDocuments_; }
  bool isLoadingRecentDocuments() const { return loadingGeneration_ == recentGeneration_; }
  bool isScanning() const { return isScanning_; }
  const QString& scanMessage() const { return scanMessage_; }
  // Raised by every reset of the recent list.
  quint64 recentGeneration() const { return recentGeneration_; }

  // The list the modal shows for the scope and query now.
  QList<QuickOpenDocument> filteredDocuments() const;
  // The progress row at the end of the list: more recent pages may exist and the scope lists them.
  bool wantsMoreRecentDocuments() const { return hasMoreRecentDocuments_ && scope_ != QuickOpenScope::library; }

  // Shown, or the library folders changed while shown: the recent list starts over from its
  // first page, then the folders are scanned (a scan of other folders still running is replaced).
  // A newer appearance drops what an older one had still to do.
  void appear();
  // Empties the recent list and loads its first page; `then` runs once that page is in.
  void resetRecentDocuments(std::function<void()> then = {});
  // The next recent page, read on a later turn; nothing while one is loading or after the last.
  // `then` runs when this call is done with (at once when it loads nothing).
  void loadMoreRecentDocuments(std::function<void()> then = {});
  // Scans the library folders unless a scan of the same folders is running; the summary follows
  // the result. A scan of folders the settings no longer name is left to end unheard.
  void scanLibrary();

 private:
  void finishRecentPage(quint64 generation, const std::function<void()>& then);
  void finishScan(const QList<QUrl>& folders, const QList<QuickOpenDocument>& documents);

  Sources sources_;
  QString query_;
  QuickOpenScope scope_ = QuickOpenScope::all;
  QList<QuickOpenDocument> libraryDocuments_;
  QList<QuickOpenDocument> loadedRecentDocuments_;
  int recentOffset_ = 0;
  bool hasMoreRecentDocuments_ = true;
  // The generation a page is being loaded for; a page of an older one is dropped when it lands,
  // so a reset during a load's wait never sees the old page appended after its first one.
  std::optional<quint64> loadingGeneration_;
  quint64 recentGeneration_ = 0;
  quint64 appearance_ = 0;
  bool isScanning_ = false;
  QList<QUrl> scanningFolders_;
  quint64 scanGeneration_ = 0;
  QString scanMessage_;
};

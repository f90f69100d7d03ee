/*
 * Makes a folder the workspace, scans it on a worker thread and rescans it when its top level
 * changes. The store gets its new root before the scan starts, and the coroutine that awaits a
 * scan then compares that root with the folder it scanned, so a late result for a folder already
 * left behind is dropped. A successful opening scan goes on to save the root and start the
 * watcher, whose events pass through a numbered delay into a rescan. Building a workspace around
 * the open document ends in the same opening path, and document ids come from the identity
 * functions.
 */
#include "workspaces/WorkspaceCoordinator.h"

#include "app/state/StatusStore.h"
#include "base/HopJitter.h"
#include "documents/AppURL.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/FilePanels.h"
#include "persistence/Database.h"
#include "workspaces/WorkspaceFolders.h"
#include "workspaces/WorkspaceIdentity.h"
#include "workspaces/WorkspaceScanner.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QtConcurrent>

#include <cstdio>

namespace {
using ScanResult = Result<QList<WorkspaceFileItem>>;

// Takes only the path, so the worker touches neither the store nor the coordinator.
ScanResult scanWorkspaceFolder(const QString& root) { return WorkspaceScanner::scan(root); }

// `root` must already be standardized, since only the store's side is normalized here. A store
// without a root matches nothing.
bool isRoot(const WorkspaceStore& store, const QUrl& root) {
  return store.rootURL() && WorkspaceCoordinator::standardized(*store.rootURL()) == root;
}

// Status line and history, as every workspace message is reported.
void reportWorkspace(const WorkspaceTabsContext& context, const QString& message) {
  const DocumentRuntime runtime = context.documentRuntime();
  if (runtime.status) runtime.status->setCurrent(message);
}
}  // namespace

WorkspaceCoordinator::WorkspaceCoordinator(WorkspaceStore* store, Clock& clock, QObject* parent)
    : QObject(parent),
      store_(store),
      clock_(clock),
      debugEnabled_(qEnvironmentVariable("TARNWICK_DEBUG_WORKSPACE") == QLatin1String("1")) {}

WorkspaceCoordinator::~WorkspaceCoordinator() = default;

void WorkspaceCoordinator::debugLog(const QString& message) const {
  if (!debugEnabled_) return;
  const QString line = QStringLiteral("[Workspace][%1] %2\n").arg(QDateTime::currentMSecsSinceEpoch()).arg(message);
  std::fputs(line.toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QUrl WorkspaceCoordinator::standardized(const QUrl& folder) {
  const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
  return QUrl::fromLocalFile(DocumentIdentity::standardizedPath(path));
}

std::optional<QUrl> WorkspaceCoordinator::rootURL() const {
  if (!store_) return std::nullopt;
  return store_->rootURL();
}

WorkspaceTabsContext WorkspaceCoordinator::contextFor(const DocumentRuntime& runtime) const {
  WorkspaceTabsContext context;
  context.documents = runtime.documents;
  context.workspaceStore = runtime.workspaceStore ? runtime.workspaceStore : store_;
  // The bundle is captured by value because the context is carried into coroutines and timers that
  // outlast the caller's reference.
  context.documentRuntime = [runtime] { return runtime; };
  return context;
}

void WorkspaceCoordinator::openWorkspace(const QUrl& folder, const DocumentRuntime& runtime) {
  openWorkspace(folder, contextFor(runtime));
}

Result<QString> WorkspaceCoordinator::documentId(const QUrl& file, const QUrl& root) {
  Result<QString> id = WorkspaceIdentity::documentId(file, root);
  // Asked even after a success: while a link blocks the identity file, ids are kept in memory and
  // the lookup still succeeds, so its result does not reveal the refusal.
  reportIdentityRefusal(root);
  return id;
}

QStringList WorkspaceCoordinator::earlierPaths(const QUrl& file, const QUrl& root) {
  return WorkspaceIdentity::earlierPaths(file, root);
}

void WorkspaceCoordinator::reportIdentityRefusal(const QUrl& root) {
  const std::optional<QString> refusal = WorkspaceIdentity::writeRefusal(root);
  if (!refusal) return;
  const QString folder = standardized(root).toLocalFile();
  if (reportedIdentityRefusals_.contains(folder)) return;
  // Recorded before reporting, so a reporter that asks for another id of this folder does not
  // trigger the notice again.
  reportedIdentityRefusals_.insert(folder);
  debugLog(*refusal);
  if (noticeReporter_) noticeReporter_(*refusal);
}

void WorkspaceCoordinator::openWorkspace(const QUrl& folder, const WorkspaceTabsContext& context) {
  if (!context.workspaceStore) return;
  const QUrl root = standardized(folder);
  WorkspaceStore& store = *context.workspaceStore;
  // The root has to be in place before the scan starts, because its result is accepted only if it
  // matches this value.
  store.setRootURL(root);
  store.setRootName(QFileInfo(root.toLocalFile()).fileName());
  store.setFiles({});
  store.setScanError(std::nullopt);
  store.setScanning(true);
  context.setWorkspaceRestoreInProgress(false);
  // Runs until the scan is handed to a worker; the rest resumes on the main thread.
  runOpeningScan(root, context);
}

QCoro::Task<> WorkspaceCoordinator::runOpeningScan(QUrl root, WorkspaceTabsContext context) {
  // The coordinator may be destroyed while the worker runs. After the wait no member or signal may
  // be used until this pointer has been checked.
  QPointer<WorkspaceCoordinator> self(this);
  QFuture<ScanResult> scanning = QtConcurrent::run(HopJitter::around(&scanWorkspaceFolder), root.toLocalFile());
  const ScanResult result = co_await scanning;
  if (!self) co_return;
  WorkspaceStore* store = context.workspaceStore;
  // A later folder took over meanwhile: its own scan decides.
  if (!store || !isRoot(*store, root)) {
    // The scanning flag is left set here. If A is opened and then B, A's result arrives while B
    // may still be scanning, and clearing the flag would show B as finished.
    emit scanFinished(root, true, result.has_value());
    co_return;
  }
  store->setScanning(false);
  if (!result) {
    store->setScanError(result.error().message);
    store->setFiles({});
  } else {
    store->setFiles(*result);
    // Saving the root and watching it depend on a successful scan, so a folder that could not be
    // read does not replace the one saved for the next launch.
    const DocumentRuntime runtime = context.documentRuntime();
    if (runtime.database) runtime.database->setAppStateValue(QString::fromLatin1(rootKey), root.toLocalFile());
    startWatchingWorkspace(root, context);
  }
  emit scanFinished(root, true, result.has_value());
}

void WorkspaceCoordinator::refreshWorkspace(const QUrl& root, const WorkspaceTabsContext& context) {
  // Standardized here because the comparison after the scan expects that form.
  runRescan(standardized(root), context);
}

QCoro::Task<> WorkspaceCoordinator::runRescan(QUrl root, WorkspaceTabsContext context) {
  QPointer<WorkspaceCoordinator> self(this);
  QFuture<ScanResult> scanning = QtConcurrent::run(HopJitter::around(&scanWorkspaceFolder), root.toLocalFile());
  const ScanResult result = co_await scanning;
  if (!self) co_return;
  WorkspaceStore* store = context.workspaceStore;
  // A failed rescan or a changed root leaves the store as it was. A successful one also clears an
  // error left by a failed opening scan.
  if (result && store && isRoot(*store, root)) {
    store->setFiles(*result);
    store->setScanError(std::nullopt);
  }
  emit scanFinished(root, false, result.has_value());
}

void WorkspaceCoordinator::startWatchingWorkspace(const QUrl& root, const WorkspaceTabsContext& context) {
  // A new watcher each time: the old one, and any event it still had queued, goes with it.
  watcher_ = std::make_unique<QFileSystemWatcher>();
  // Cleared before the new path is added, so a failure to watch does not leave the previous
  // folder's name behind.
  watchedFolder_.reset();
  const QString path = root.toLocalFile();
  // A folder that cannot be watched is simply not watched.
  if (!watcher_->addPath(path)) return;
  watchedFolder_ = path;
  // Only the folder itself is watched: a change inside a subfolder waits for the next rescan.
  connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
          [this, root, context] { scheduleWorkspaceRefresh(root, context); });
}

std::optional<QString> WorkspaceCoordinator::watchedFolder() const { return watchedFolder_; }

void WorkspaceCoordinator::scheduleWorkspaceRefresh(const QUrl& root, const WorkspaceTabsContext& context) {
  // Each event takes a new number and thereby cancels the timers before it. Events at 0, 100 and
  // 200 ms get 1, 2 and 3; the timers due at 250 and 350 ms find 3 held and return, and the one
  // due at 450 ms rescans.
  const quint64 item = ++lastRefreshWorkItem_;
  refreshWorkItem_ = item;
  clock_.schedule(refreshDelay, this, [this, item, root, context] {
    if (refreshWorkItem_ != item) return;
    refreshWorkItem_.reset();
    // Another folder may have been opened during the delay; an event of the old one then ends
    // here.
    if (context.workspaceStore && isRoot(*context.workspaceStore, standardized(root))) {
      refreshWorkspace(root, context);
    }
  });
}

QCoro::Task<> WorkspaceCoordinator::saveAsWorkspace(WorkspaceTabsContext context) {
  QPointer<WorkspaceCoordinator> self(this);
  // Without a document store the source is empty and gets the same message as a web address.
  const QString source = context.documents ? context.documents->currentDocumentSource() : QString();
  if (source.isEmpty() || urlScheme(source)) {
    reportWorkspace(context, QStringLiteral("Open a local document first"));
    co_return;
  }
  const QString file = DocumentIdentity::standardizedPath(source);
  if (!QFileInfo::exists(file)) {
    reportWorkspace(context, QStringLiteral("Current document is missing"));
    co_return;
  }

  const DocumentRuntime runtime = context.documentRuntime();
  if (!runtime.filePanels) co_return;
  FolderPanelRequest request;
  request.title = QStringLiteral("Choose a Tarnwick workspace folder");
  request.prompt = QStringLiteral("Use Folder");
  auto choosing = runtime.filePanels->chooseFolder(request);
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || chosen->isEmpty()) co_return;

  const QString folder = DocumentIdentity::standardizedPath(*chosen);
  const QString metadata = WorkspaceFolders::metadataFolder(folder);
  // Created before the document is copied, so a folder that cannot hold a workspace does not
  // receive a stray copy.
  if (!QDir().mkpath(metadata) || !QFileInfo(metadata).isDir()) {
    reportWorkspace(context, QStringLiteral("Couldn't create workspace: The folder “%1” couldn’t be created in “%2”.")
                                 .arg(WorkspaceFolders::metadataFolderName(), folder));
    co_return;
  }
  const QString fileName = QFileInfo(file).fileName();
  const QString destination = DocumentIdentity::standardizedPath(QDir(folder).filePath(fileName));
  // Choosing /w for /docs/a.md gives /w/a.md and a copy; choosing /docs gives the document's own
  // path, and the copy is skipped.
  if (destination != file) {
    // An existing entry is never replaced, a dangling link included.
    const QFileInfo existing(destination);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (existing.exists() || existing.isSymLink()) {
      reportWorkspace(context, QStringLiteral("Workspace already contains ") + fileName);
      co_return;
    }
    QFile original(file);
    if (!original.copy(destination)) {
      reportWorkspace(context, QStringLiteral("Couldn't create workspace: ") + original.errorString());
      co_return;
    }
  }

  // Opening sets the root synchronously, so the document opened next already finds its workspace;
  // the scan may still be running.
  openWorkspace(QUrl::fromLocalFile(folder), context);
  // Fetched again because the earlier bundle was taken before the folder dialog.
  const DocumentRuntime opening = context.documentRuntime();
  if (context.documentController) {
    context.documentController->openTarget(destination, opening);
  } else {
    opening.openTarget(destination);
  }
  reportWorkspace(context, QStringLiteral("Workspace created: ") + QFileInfo(folder).fileName());
}

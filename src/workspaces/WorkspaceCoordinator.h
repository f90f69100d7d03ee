#pragma once

#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "documents/tabs/DocumentWorkspace.h"
#include "workspaces/WorkspaceTabsContext.h"
#include "workspaces/records/PersistedWorkspaceTab.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class WorkspaceStore;
struct DocumentTabState;

// How saved tabs are reopened: the tab shown first, the tabs in opening order (that one first),
// each source's saved tab (a later tab of the same source wins) and every source to wait for.
struct WorkspaceRestorePlan {
  QString primarySource;
  QList<PersistedWorkspaceTab> orderedTabs;
  QHash<QString, PersistedWorkspaceTab> snapshots;
  QSet<QString> pendingSources;
  // The sources in the saved order, each once.
  QStringList savedOrder;
};

// The logic of workspaces: opening a folder as the workspace, scanning it in the background,
// rescanning it shortly after its top level changes, and making a new workspace around the open
// document. One instance for the life of the process; main thread only. Every operation takes
// the context it works with; the coordinator keeps only the watcher and its pending rescan.
class WorkspaceCoordinator : public QObject, public DocumentWorkspace {
  Q_OBJECT
 public:
  // A burst of folder events ends in one rescan, this long after its last event.
  static constexpr std::chrono::milliseconds refreshDelay{250};
  // The application-state key of the folder reopened at launch.
  static constexpr const char* rootKey = "workspace_root_v1";
  // The application-state key of the open tabs.
  static constexpr const char* tabsKey = "workspace_tabs_v1";
  // Background tabs open this long after the front one; a restore ends at the latest this long
  // after it began.
  static constexpr std::chrono::milliseconds backgroundTabsDelay{120};
  static constexpr std::chrono::milliseconds restoreFinalizeDelay{4000};

  // `store` answers rootURL() for the document controller (normally the context's store too).
  explicit WorkspaceCoordinator(WorkspaceStore* store, Clock& clock = Clock::shared(), QObject* parent = nullptr);
  ~WorkspaceCoordinator() override;

  // TARNWICK_DEBUG_WORKSPACE is exactly "1" (read once, at construction).
  bool debugEnabled() const { return debugEnabled_; }
  // "[Workspace][<ms since 1970>] <message>" on standard output, only when debugging.
  void debugLog(const QString& message) const;

  // Makes the folder the workspace at once (its tree empty, scanning) and scans it on a
  // worker. The tree is applied only while the store's root is still this folder; after a
  // successful scan the folder is saved for the next launch and watched.
  void openWorkspace(const QUrl& folder, const WorkspaceTabsContext& context);
  // Rescans the workspace on a worker; the new tree replaces the old one while the root is
  // unchanged. A failed rescan keeps the old tree and shows no error; the scanning flag, the
  // saved root and the watcher are left alone. For anything that has just written into the
  // workspace (a capture, say).
  void refreshWorkspace(const QUrl& root, const WorkspaceTabsContext& context);
  // What a folder event does: one rescan, refreshDelay after the last of a burst.
  void scheduleWorkspaceRefresh(const QUrl& root, const WorkspaceTabsContext& context);
  // Asks for a folder (the context's file panels), copies the open local document into it
  // unless it is already there, opens the folder as the workspace and the document from it.
  // Every outcome but a cancelled dialog is reported on the status channel.
  QCoro::Task<> saveAsWorkspace(WorkspaceTabsContext context);

  // Saved tabs. Saving writes the open tabs (the viewer's position put into the active one
  // first), except while a restore runs. Restoring reopens the saved folder, then the saved tabs:
  // the front one at once, the others 0.12 s later; the restore ends when every source has been
  // reopened, or 4 s after it began.
  void saveWorkspaceTabs(const WorkspaceTabsContext& context);
  // Compact JSON of the tabs in order; "[]" for none.
  std::optional<QString> buildPersistedWorkspacePayload(const QList<DocumentTabState>& tabs,
                                                        const std::optional<QUuid>& activeTabId,
                                                        const QString& currentSource) const;
  static PersistedWorkspaceTab persistedTab(const DocumentTabState& tab, const std::optional<QUuid>& activeTabId,
                                            const QString& currentSource);
  void restoreWorkspaceRoot(const WorkspaceTabsContext& context);
  // Returns before any tab opens: the opening runs on a later turn of the event loop.
  void restoreWorkspaceTabs(const WorkspaceTabsContext& context);
  static std::optional<QList<PersistedWorkspaceTab>> decodePersistedTabs(const QString& text);
  // `tabs` is not empty.
  static WorkspaceRestorePlan buildRestorePlan(const QList<PersistedWorkspaceTab>& tabs);
  // A tab of this source was added during a restore.
  void markWorkspaceSourceRestored(const QString& source, const WorkspaceTabsContext& context);
  void finalizeWorkspaceRestore(const WorkspaceTabsContext& context);
  // Abandons any restore; `then` runs afterwards.
  void resetRestoreState(const WorkspaceTabsContext& context, const std::function<void()>& then = {});

  bool isRestoringWorkspaceTabs() const override { return isRestoringWorkspaceTabs_; }
  std::optional<QString> restoringPrimarySource() const override { return restoringPrimarySource_; }
  std::optional<PersistedWorkspaceTab> restoringSnapshot(const QString& source) const override;
  std::optional<int> restoringPosition(const QString& source) const override;
  const QSet<QString>& restoringPendingSources() const { return restoringPendingSources_; }

  // The folder the watcher follows; none before the first successful opening scan.
  std::optional<QString> watchedFolder() const;

  // A context over a controller's runtime bundle: its stores and its own runtime; it never
  // touches the restore flag.
  WorkspaceTabsContext contextFor(const DocumentRuntime& runtime) const;

  // The document controller's view of the workspace.
  std::optional<QUrl> rootURL() const override;
  void openWorkspace(const QUrl& folder, const DocumentRuntime& runtime) override;
  Result<QString> documentId(const QUrl& file, const QUrl& root) override;
  QStringList earlierPaths(const QUrl& file, const QUrl& root) override;

  // The standardized form of a folder URL ("." and ".." folded, no trailing "/").
  static QUrl standardized(const QUrl& folder);

  // Where a notice goes that no operation's context carries: that a workspace's document ids
  // cannot be written (said once per workspace folder).
  void setNoticeReporter(std::function<void(const QString&)> report) { noticeReporter_ = std::move(report); }

 signals:
  // A scan of `root` came back (after its tree was applied, or dropped because the workspace
  // moved on). `opening` tells an opening scan from a rescan.
  void scanFinished(const QUrl& root, bool opening, bool succeeded);

 private:
  QCoro::Task<> runOpeningScan(QUrl root, WorkspaceTabsContext context);
  QCoro::Task<> runRescan(QUrl root, WorkspaceTabsContext context);
  void startWatchingWorkspace(const QUrl& root, const WorkspaceTabsContext& context);
  void openRestoredTabs(const QList<PersistedWorkspaceTab>& tabs, const WorkspaceTabsContext& context);
  void openBackgroundTabs(const QList<PersistedWorkspaceTab>& tabs, const WorkspaceTabsContext& context);
  void scheduleRestoreFinalize(std::chrono::milliseconds after, const WorkspaceTabsContext& context);
  void openSource(const QString& source, const WorkspaceTabsContext& context);
  // Says once per folder why its identity file is not written, when a link stands in the way.
  void reportIdentityRefusal(const QUrl& root);

  QPointer<WorkspaceStore> store_;
  Clock& clock_;
  bool debugEnabled_ = false;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  std::optional<QString> watchedFolder_;
  // The pending debounced rescan by number; it runs only while it is still the one held.
  std::optional<quint64> refreshWorkItem_;
  quint64 lastRefreshWorkItem_ = 0;
  // The restore under way.
  bool isRestoringWorkspaceTabs_ = false;
  std::optional<QString> restoringPrimarySource_;
  QHash<QString, PersistedWorkspaceTab> restoringWorkspaceSnapshots_;
  QSet<QString> restoringPendingSources_;
  QStringList restoringOrder_;
  // The restore's opens are one action on the status channel: a tab opened after another does
  // not take the toast of an earlier tab's failure away.
  std::optional<StatusTicket> restoreTicket_;
  std::optional<quint64> restoreFinalizeWorkItem_;
  quint64 lastRestoreFinalizeWorkItem_ = 0;
  std::function<void(const QString&)> noticeReporter_;
  QSet<QString> reportedIdentityRefusals_;
};

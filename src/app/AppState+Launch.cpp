#include "app/AppState.h"

#include "app/LaunchRouter.h"
#include "app/WorkspaceRestorer.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "progress/ProgressStore.h"
#include "workspaces/WorkspaceTabsContext.h"

void AppState::setWorkspaceRestorer(std::unique_ptr<WorkspaceRestorer> restorer) {
  workspaceRestorer_ = restorer ? std::move(restorer) : std::make_unique<WorkspaceRestorer>();
}

void AppState::prepareForExternalOpen() {
  if (ui->activeModal() == ActiveModal::recentLibrary) ui->setActiveModal(std::nullopt);
  ui->setOmnibarVisible(false);
  ui->setCommandBarBlurRequest(ui->commandBarBlurRequest() + 1);
}

void AppState::routeLaunchTargets() {
  QStringList targets;
  // Every target is opened, so one that cannot be says why on the status line, as an open from
  // the window does ("File not found: typo.pdf"), rather than vanishing.
  for (const QString& target : LaunchRouter::shared().takePendingTargets()) {
    const QString trimmed = target.trimmed();
    if (!trimmed.isEmpty()) targets << trimmed;
  }
  if (targets.isEmpty()) return;
  suppressInitialWorkspaceRestore();
  for (const QString& target : targets) openTarget(target);
}

void AppState::handleOpenURL(const QString& url) {
  suppressInitialWorkspaceRestore();
  openTarget(url);
}

void AppState::suppressInitialWorkspaceRestore() {
  prepareForExternalOpen();
  const bool restoreScheduled = didScheduleInitialWorkspaceRestore_;
  didHandleExplicitLaunchTarget_ = true;
  initialWorkspaceRestoreTask_.reset();
  // Before any restore the window starts empty; afterwards the target opens beside the restored tabs.
  if (restoreScheduled) return;
  resetWorkspaceRestoreState();
  documents->clearAllDocuments();
  progress->reset();
}

void AppState::resetWorkspaceRestoreState() {
  QPointer<AppState> weak(this);
  workspaceRestorer_->resetRestoreState(workspaceTabsContext(), [weak] {
    if (weak) weak->setWorkspaceRestoreInProgress(false);
  });
}

void AppState::scheduleInitialWorkspaceRestore() {
  if (didScheduleInitialWorkspaceRestore_) return;
  didScheduleInitialWorkspaceRestore_ = true;
  if (qEnvironmentVariable("TARNWICK_CLEAN_LAUNCH") == QLatin1String("1")) {
    resetWorkspaceRestoreState();
    trace_(QStringLiteral("workspace restore skipped for clean launch"));
    // A launch target has said what it opened (or why it could not); that stays on the line.
    if (!didHandleExplicitLaunchTarget_) statusStore->setCurrent(QStringLiteral("Opened a clean workspace"));
    return;
  }
  const quint64 task = ++lastInitialWorkspaceRestoreTask_;
  initialWorkspaceRestoreTask_ = task;
  // The clock drops the call with the state; a routed target drops it by taking the number.
  clock_.schedule(initialWorkspaceRestoreDelay, this, [this, task] {
    if (initialWorkspaceRestoreTask_ != task) return;
    initialWorkspaceRestoreTask_.reset();
    if (!didHandleExplicitLaunchTarget_) runInitialWorkspaceRestore();
  });
}

void AppState::runInitialWorkspaceRestore() {
  workspaceRestorer_->restoreWorkspaceRoot(workspaceTabsContext());
  workspaceRestorer_->restoreWorkspaceTabs(workspaceTabsContext());
  trace_(QStringLiteral("workspace restore dispatched after launch routing"));
}

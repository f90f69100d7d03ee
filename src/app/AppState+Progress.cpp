#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "progress/HeatmapStore.h"
#include "progress/ProactiveTileStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressRuntime.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "speed_reader/SpeedReaderStore.h"

// When reading time and the open tabs are saved outside page changes: the periodic snapshot, the
// immediate save, the debounced tab save, the flush at quit and Clear State.

void AppState::saveWorkspaceTabs(bool immediately) {
  if (!immediately) {
    scheduleWorkspaceTabsSave();
    return;
  }
  workspaceSaveWorkItem_.reset();
  emit workspaceTabsSaveDue();
}

void AppState::scheduleWorkspaceTabsSave() {
  // A burst of requests (tab changes, page turns) ends in one save, 0.5 s after the last of them.
  const quint64 item = ++lastWorkspaceSaveWorkItem_;
  workspaceSaveWorkItem_ = item;
  clock_.schedule(workspaceSaveDelay, this, [this, item] {
    if (workspaceSaveWorkItem_ == item) performScheduledWorkspaceSave();
  });
}

void AppState::snapshotCurrentPageTime() { progressController->snapshotCurrentPageTime(progressRuntime()); }

void AppState::trackCurrentPage() { progressController->updateReadingProgressForPageChange(progressRuntime()); }

void AppState::followDocumentCover() {
  const std::optional<ActiveModal> modal = ui->activeModal();
  // The expanded live panel lies over the whole document as a modal does.
  const bool covered =
      (modal && *modal != ActiveModal::autoScroll) || quiz->liveOverlayVisible() || liveMode->expanded();
  progressController->setDocumentCovered(covered, progressRuntime());
}

void AppState::persistProgressNow() { progressController->persistProgressNow(progressRuntime()); }

void AppState::handleWillTerminate() {
  // What an editor still holds reaches the editing session before anything is written.
  if (documents->editingSession()) documents->editingSession()->flushPendingEdits();
  snapshotCurrentPageTime();
  persistProgressNow();
  // Positions are otherwise kept only when a tab is left or closed; the tabs are saved with it.
  documentController->saveActiveTabState(documentRuntime());
  saveWorkspaceTabs(true);
  // A session left running would be found interrupted at the next launch: it is stopped here,
  // so its last part is closed and its folder finished as a stopped session.
  liveModeController->stopBeforeExit(liveStopAtQuitBound);
  // The process ends after this: the heatmap must be on disk before it does.
  HeatmapStore::shared().executor().waitForDone();
}

void AppState::clearAllStateFromCommand() {
  // Clearing would end the editing session: unsaved edits (an editor's pending copy counted)
  // refuse it, as they refuse closing the tab.
  if (documents->hasUnsavedEdits()) {
    statusStore->setCurrent(QStringLiteral("Save or revert edits before clearing all documents"));
    return;
  }
  // The time on the shown page is written before the progress store forgets it.
  snapshotCurrentPageTime();
  persistProgressNow();
  documents->clearAllDocuments();
  closeAutoScroll();
  speedReader->reset();
  quiz->reset();
  proactive->reset();
  progress->reset();
  scheduleWorkspaceTabsSave();
  statusStore->setCurrent(QStringLiteral("Cleared"));
}

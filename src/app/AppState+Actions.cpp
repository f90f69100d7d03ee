#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/ArtifactController.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "viewer/DocumentViewportController.h"

void AppState::saveWorkspaceTabs(bool immediately) {
  workspaceSaveWorkItem_.reset();
  if (immediately) {
    emit workspaceTabsSaveDue();
    return;
  }
  // A burst of requests (tab changes, page turns) ends in one save, 0.5 s after the last of them.
  const quint64 item = ++lastWorkspaceSaveWorkItem_;
  workspaceSaveWorkItem_ = item;
  clock_.schedule(workspaceSaveDelay, this, [this, item] {
    if (workspaceSaveWorkItem_ == item) performScheduledWorkspaceSave();
  });
}

void AppState::performScheduledWorkspaceSave() {
  workspaceSaveWorkItem_.reset();
  emit workspaceTabsSaveDue();
}

void AppState::openTarget(const QString& target) { documentController->openTarget(target, documentRuntime()); }

void AppState::requestTabRename(const QUuid& id) { documents->setTabRenameRequest(TabRenameRequest{id}); }

// Each starts its work and returns; what waits for a dialog or a download goes on with the bundle
// it was given, which reads as empty once the application state is gone.
void AppState::renameTab(const QUuid& id, const QString& name) {
  documentController->renameDocument(id, name, documentRuntime());
}

void AppState::presentOpenPanel() { documentController->presentOpenPanel(documentRuntime()); }

void AppState::refreshCurrentDocument() { documentController->refreshCurrentDocument(documentRuntime()); }

void AppState::saveCurrentDocument() { documentController->saveCurrentDocument(documentRuntime()); }

void AppState::savePDFCopy() { documentController->savePDFCopy(documentRuntime()); }

void AppState::createMarkdownDocumentFromClipboard() {
  documentController->createMarkdownDocumentFromClipboard(documentRuntime());
}

void AppState::exportMarkdownArtifact(const QString& arguments) {
  artifacts->exportMarkdownArtifact(arguments, *documents, *statusStore);
}

void AppState::exportPDFSliceArtifact(const QString& arguments) {
  artifacts->exportPDFSliceArtifact(arguments, *documents, *statusStore);
}

void AppState::refreshViewportStatus() {
  const ViewportStatusLabels labels = DocumentViewportController::shared().viewportStatusLabels();
  ui->setViewportPageText(labels.pageText);
  ui->setViewportZoomText(labels.zoomText);
}

void AppState::handleModifierFlags(Qt::KeyboardModifiers modifiers) {
  ui->setCommandKeyHeld(modifiers.testFlag(Qt::ControlModifier));
  ui->setControlKeyHeld(modifiers.testFlag(Qt::MetaModifier));
}

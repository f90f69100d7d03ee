#include "app/AppStateMenuTarget.h"

#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/LibraryItem.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "viewer/DocumentViewportController.h"

AppStateMenuTarget::AppStateMenuTarget(AppState& state, DocumentViewportController* viewport)
    : state_(&state), viewport_(viewport ? viewport : &DocumentViewportController::shared()) {}

void AppStateMenuTarget::newTab() {
  if (state_) state_->newTab();
}
void AppStateMenuTarget::quit() {
  if (state_) state_->quit();
}
void AppStateMenuTarget::presentOpenPanel() {
  if (state_) state_->presentOpenPanel();
}
void AppStateMenuTarget::saveCurrentDocument() {
  if (state_) state_->saveCurrentDocument();
}
void AppStateMenuTarget::savePDFCopy() {
  if (state_) state_->savePDFCopy();
}

void AppStateMenuTarget::closeActiveTab() {
  if (!state_) return;
  const DocumentRuntime runtime = state_->documentRuntime();
  // Without a tab there is nothing to close, and nothing is said.
  if (const std::optional<QUuid> active = state_->documents->activeTabId()) {
    state_->documentController->closeTab(*active, runtime);
  }
}

void AppStateMenuTarget::refreshCurrentDocument() {
  if (state_) state_->refreshCurrentDocument();
}
void AppStateMenuTarget::requestActiveTabRename() {
  if (state_) state_->requestActiveTabRename();
}
void AppStateMenuTarget::revealCurrentDocumentInFinder() {
  if (state_) state_->revealCurrentDocumentInFinder();
}
void AppStateMenuTarget::startVisualRegionSelection() {
  if (state_) state_->startVisualRegionSelection();
}
void AppStateMenuTarget::toggleSpeedReader() {
  if (state_) state_->toggleSpeedReader();
}
void AppStateMenuTarget::toggleDocumentMap() {
  if (state_) state_->toggleDocumentMap();
}

void AppStateMenuTarget::openFind() {
  // Always the overlay, whatever presentation was chosen before.
  if (state_) state_->openFind(SearchPresentation::overlay);
}

void AppStateMenuTarget::toggleDarkMode() {
  if (state_) state_->uiController->toggleDarkMode(*state_->ui, *state_->statusStore);
}
void AppStateMenuTarget::toggleAgentPanel() {
  if (state_) state_->toggleAgentPanel();
}
void AppStateMenuTarget::cyclePanelTab(bool reverse) {
  if (state_) state_->uiController->cyclePanelTab(reverse, *state_->ui);
}

void AppStateMenuTarget::selectNextTab() {
  if (state_) state_->documentController->selectNextTab(state_->documentRuntime());
}
void AppStateMenuTarget::selectPreviousTab() {
  if (state_) state_->documentController->selectPreviousTab(state_->documentRuntime());
}

void AppStateMenuTarget::viewerStep(void (DocumentViewportController::*step)()) {
  if (!state_ || !viewport_) return;
  (viewport_->*step)();
  state_->refreshViewportStatus();
}

void AppStateMenuTarget::nextPage() { viewerStep(&DocumentViewportController::nextPage); }
void AppStateMenuTarget::previousPage() { viewerStep(&DocumentViewportController::previousPage); }
void AppStateMenuTarget::goBack() {
  if (state_) state_->navigateBack();
}
void AppStateMenuTarget::goForward() {
  if (state_) state_->navigateForward();
}
void AppStateMenuTarget::zoomToFitWidth() { viewerStep(&DocumentViewportController::zoomToFitWidth); }
void AppStateMenuTarget::zoomToFitPage() { viewerStep(&DocumentViewportController::zoomToFitPage); }
void AppStateMenuTarget::zoomIn() { viewerStep(&DocumentViewportController::zoomIn); }
void AppStateMenuTarget::zoomOut() { viewerStep(&DocumentViewportController::zoomOut); }
void AppStateMenuTarget::resetZoom() { viewerStep(&DocumentViewportController::resetZoom); }

void AppStateMenuTarget::openFlashcardLibrary() {
  if (state_) state_->openFlashcardLibrary();
}
void AppStateMenuTarget::startFlashcardReview() {
  if (state_) state_->startFlashcardReview();
}
void AppStateMenuTarget::playCurrentPageVoice() {
  if (state_) state_->playCurrentPageVoice();
}
bool AppStateMenuTarget::hasSelectedRegion() const { return state_ && state_->ui->visualRegionSelection(); }
void AppStateMenuTarget::speakSelectionOrPage() {
  if (state_) state_->speakSelectionOrPage();
}
void AppStateMenuTarget::attachSelectedRegionToCommandBar() {
  if (state_) state_->attachSelectedRegionToCommandBar();
}
void AppStateMenuTarget::copySelectedRegionImage() {
  if (state_) state_->copySelectedRegionImage();
}
void AppStateMenuTarget::copyOCRTextForSelectedRegion() {
  if (state_) state_->copyOCRTextForSelectedRegion();
}
void AppStateMenuTarget::speakOCRTextForSelectedRegion() {
  if (state_) state_->speakOCRTextForSelectedRegion();
}
void AppStateMenuTarget::readSelectedRegionWithSpeedReader() {
  if (state_) state_->readSelectedRegionWithSpeedReader();
}
void AppStateMenuTarget::copyComments() {
  if (state_) state_->copyComments();
}
void AppStateMenuTarget::openSettings() {
  if (state_) state_->openSettings();
}
void AppStateMenuTarget::toggleHotkeysSheet() {
  if (state_) state_->toggleHotkeysSheet();
}
void AppStateMenuTarget::clearAllStateFromCommand() {
  if (state_) state_->clearAllStateFromCommand();
}
void AppStateMenuTarget::openOmnibar(const QString& text) {
  if (state_) state_->openOmnibar(text);
}
void AppStateMenuTarget::prefillCommandBar(const QString& commandTemplate) {
  if (state_) state_->prefillCommandBar(commandTemplate);
}

QList<AppMenuTarget::RecentDocument> AppStateMenuTarget::recentDocuments(int limit) const {
  QList<RecentDocument> recent;
  if (!state_) return recent;
  for (const LibraryItem& item : state_->recentLibraryItems(limit)) recent.append({item.title, item.source});
  return recent;
}

void AppStateMenuTarget::openRecentDocument(const QString& source) {
  if (state_) state_->openTarget(source);
}

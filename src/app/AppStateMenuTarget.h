#pragma once

#include "app/AppMenuCatalog.h"

#include <QPointer>

class AppState;
class DocumentViewportController;

// The menus' operations on the application state. Document-controller operations get a fresh
// document runtime, viewer operations run on the given viewport controller (the window's shared
// one by default) and then refresh the status area's page and zoom. Does nothing once the state is
// gone. Main thread only.
class AppStateMenuTarget final : public AppMenuTarget {
 public:
  explicit AppStateMenuTarget(AppState& state, DocumentViewportController* viewport = nullptr);

  void newTab() override;
  void quit() override;
  void presentOpenPanel() override;
  void saveCurrentDocument() override;
  void savePDFCopy() override;
  void closeActiveTab() override;
  void refreshCurrentDocument() override;
  void requestActiveTabRename() override;
  void revealCurrentDocumentInFinder() override;
  void startVisualRegionSelection() override;
  void toggleSpeedReader() override;
  void toggleDocumentMap() override;
  void openFind() override;
  void toggleDarkMode() override;
  void toggleAgentPanel() override;
  void cyclePanelTab(bool reverse) override;
  void selectNextTab() override;
  void selectPreviousTab() override;
  void nextPage() override;
  void previousPage() override;
  void goBack() override;
  void goForward() override;
  void zoomToFitWidth() override;
  void zoomToFitPage() override;
  void zoomIn() override;
  void zoomOut() override;
  void resetZoom() override;
  void openFlashcardLibrary() override;
  void startFlashcardReview() override;
  void playCurrentPageVoice() override;
  bool hasSelectedRegion() const override;
  void speakSelectionOrPage() override;
  void attachSelectedRegionToCommandBar() override;
  void copySelectedRegionImage() override;
  void copyOCRTextForSelectedRegion() override;
  void speakOCRTextForSelectedRegion() override;
  void readSelectedRegionWithSpeedReader() override;
  void copyComments() override;
  void openSettings() override;
  void toggleHotkeysSheet() override;
  void clearAllStateFromCommand() override;
  void openOmnibar(const QString& text) override;
  void prefillCommandBar(const QString& commandTemplate) override;
  QList<RecentDocument> recentDocuments(int limit) const override;
  void openRecentDocument(const QString& source) override;

 private:
  // Runs a viewer step on the viewport, then refreshes the status area.
  void viewerStep(void (DocumentViewportController::*step)());

  QPointer<AppState> state_;
  QPointer<DocumentViewportController> viewport_;
};

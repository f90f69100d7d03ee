#include "shell/RootLayout.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"

#include <QFileInfo>

#include <cstdlib>

namespace RootLayout {

bool isSearchOverlayMode(const UIStore& ui) {
  return ui.leftSidebarTab() == LeftSidebarTab::search && ui.searchPresentation() == SearchPresentation::overlay;
}

bool showsHome(const DocumentStore& documents, bool workspaceRestoreInProgress) {
  return documents.tabs().isEmpty() && documents.openingDocumentCount() < 1 && !workspaceRestoreInProgress;
}

bool isLivePanelDocked(const QString& placement, const AssistantModes& modes) {
  if (placement == QLatin1String("dockRight")) return true;
  if (placement == QLatin1String("auto")) return modes.showModeEnabled || modes.hasWalkthroughSteps;
  return false;
}

bool showsDockedLive(const QString& placement, const AssistantModes& modes) {
  return isLivePanelDocked(placement, modes) &&
         (modes.showModeEnabled || modes.voiceModeEnabled || modes.voiceListening || modes.quizLiveOverlayVisible);
}

SideColumn sideColumn(const UIStore& ui) {
  if (!ui.activityBarVisible()) return SideColumn::none;
  if (ui.findVisible() && !isSearchOverlayMode(ui)) return SideColumn::sidebar;
  if (ui.showAgentPanel()) return SideColumn::studyPanel;
  return SideColumn::none;
}

std::optional<ShownToast> shownToast(const StatusStore& status) {
  if (status.hotkeyToast()) return ShownToast{ToastKind::hotkey, &*status.hotkeyToast()};
  if (status.actionToast()) return ShownToast{ToastKind::action, &*status.actionToast()};
  return std::nullopt;
}

bool proactiveChipsVisible(const UIStore& ui, const AssistantModes& modes) {
  return !ui.chipsCollapsed() && !ui.activeModal() && !modes.voiceModeEnabled && !modes.voiceListening &&
         !modes.showModeEnabled && !modes.quizLiveOverlayVisible;
}

ModalPlacement modalPlacement(ActiveModal modal) {
  switch (modal) {
    case ActiveModal::speedReader: return ModalPlacement::top;
    case ActiveModal::quiz:
    case ActiveModal::passageThread:
    case ActiveModal::xray: return ModalPlacement::fullArea;
    case ActiveModal::settings: return ModalPlacement::centredInset;
    case ActiveModal::recentLibrary: return ModalPlacement::centred;
    case ActiveModal::autoScroll:
    case ActiveModal::documentMap:
    case ActiveModal::hotkeys:
    case ActiveModal::statusHistory: return ModalPlacement::bottom;
  }
  return ModalPlacement::bottom;
}

bool modalCoversWindow(ActiveModal modal) {
  return modal != ActiveModal::speedReader && modal != ActiveModal::autoScroll;
}

void refreshProactiveChipsForPage(ProactiveTileStore& tiles, const DocumentDriverPtr& driver,
                                  std::optional<int> currentPage, bool automaticQuestionsEnabled,
                                  NarrationActivity narration) {
  const int pageCount = driver ? driver->pageCount() : 0;
  const int page = currentPage ? std::clamp(*currentPage, 1, std::max(pageCount, 1)) : 1;
  const bool generate = automaticQuestionsEnabled && !narration.loading && !narration.generating && !narration.playing;
  tiles.pageChanged(page, driver, generate);
  // Chips dismissed on the previous page come back.
  tiles.setDismissedIDs({});
  if (std::abs(page - tiles.lastDeepQuestionsPage()) >= 2) {
    tiles.clearDeepQuestions();
    tiles.setLastDeepQuestionsPage(-1);
  }
}

void XRayCallbacks::expand() const {
  // The panel and the modal never show together.
  if (xray) xray->setVisible(false);
  if (ui) ui->setActiveModal(ActiveModal::xray);
}

void XRayCallbacks::jumpToPage(int page) const {
  if (inModal && ui) ui->setActiveModal(std::nullopt);
  if (goToPage) goToPage(std::max(page - 1, 0));
  if (refreshViewportStatus) refreshViewportStatus();
}

void XRayCallbacks::quizArtifact(const StudyArtifact& artifact) const {
  if (inModal && ui) ui->setActiveModal(std::nullopt);
  if (artifacts) artifacts->startQuiz(artifact);
}

void XRayCallbacks::createSuggestedArtifact(const StudyArtifactSuggestion& suggestion) const {
  if (artifacts) artifacts->createArtifact(suggestion.commandArguments());
}

void XRayCallbacks::close() const {
  if (inModal && ui) ui->setActiveModal(std::nullopt);
  if (xray) xray->close();
}

bool showsEditButton(const DocumentStore& documents, bool editorRegistered) {
  if (!editorRegistered || documents.editingSession()) return false;
  return documents.canEditCurrentDocument() &&
         QFileInfo(documents.currentDocumentSource()).suffix().toLower() != QLatin1String("csv");
}

void beginEditingCurrentDocument(DocumentStore& documents, StatusStore& status) {
  const Result<bool> began = documents.beginEditingSession();
  if (!began) {
    status.setCurrentWithToast(QStringLiteral("Could not edit file: ") + began.error().message);
    return;
  }
  // Nothing opened: the document is of a kind the editor does not take (a PDF, an EPUB, a web
  // page). The Edit button is hidden then, but a typed ":edit" must hear why nothing opened.
  if (!*began) {
    status.setCurrentWithToast(QStringLiteral("Could not edit file: this document type cannot be edited"));
    return;
  }
  const DocumentDriverPtr& driver = documents.driver();
  const QString message = QStringLiteral("Editing ") + (driver ? driver->title() : QStringLiteral("document"));
  status.setCurrent(message);
}

}  // namespace RootLayout

#include "app/views/RootWindowEventsSetup.h"

#include "app/AppState.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>

RootWindowEventsEnvironment rootWindowEventsEnvironment(AppState& state, SelectionActionPopoverManager& popover) {
  QPointer<AppState> weak(&state);
  RootWindowEventsEnvironment environment;
  environment.ui = state.ui.get();
  environment.installHotkeyMonitors = [weak] {
    if (weak) weak->installHotkeyMonitors();
  };
  environment.releaseModifiers = [weak] {
    if (weak) weak->handleFlagsChanged(0);
  };
  environment.popover = &popover;
  environment.configureWindowChrome = [weak] {
    if (weak) weak->configureWindowChrome();
  };
  environment.refreshViewportStatus = [weak] {
    if (weak) weak->refreshViewportStatus();
  };
  environment.selectedText = [] { return DocumentViewportController::shared().selectedText(); };
  environment.currentDocumentId = [weak]() -> std::optional<QString> {
    if (!weak) return std::nullopt;
    const QString id = weak->documents->currentDocumentId();
    if (id.isEmpty()) return std::nullopt;
    return id;
  };
  environment.threads = [weak]() -> Database* { return weak ? &weak->database() : nullptr; };
  environment.threadOutcomes.created = [weak](const PassageThread& thread) {
    if (weak) weak->showCreatedThread(thread);
  };
  environment.threadOutcomes.existing = [weak](const PassageThread& thread) {
    if (weak) weak->showExistingThread(thread);
  };
  environment.threadOutcomes.failed = [weak](const QString& sentence) {
    if (weak) weak->reportThreadNotCreated(sentence);
  };
  SelectionActionPopoverManager::Actions& actions = environment.selectionActions;
  actions.narrate = [weak](const QString& selected, const QString& fromSelection, int pageNumber) {
    if (weak) weak->narrateSelection(selected, fromSelection, pageNumber);
  };
  actions.speedRead = [weak](const QString& text, int pageNumber) {
    if (weak) weak->speedReadFromSelection(text, pageNumber);
  };
  actions.define = [weak](const QString& text, int pageIndex, const QRectF& screenRect) {
    if (weak) weak->defineWord(text, pageIndex, screenRect);
  };
  actions.ask = [weak](const QString& text, int pageIndex) {
    if (weak) weak->askAgentToDefine(text, pageIndex);
  };
  environment.updateSelectionTarget = [weak] {
    if (weak) weak->voiceController->updateSelectionTarget(weak->voiceRuntime());
  };
  environment.openTarget = [weak](const QString& path) {
    if (weak) weak->openTarget(path);
  };
  return environment;
}

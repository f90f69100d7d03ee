/*
 * Fills a LivePanelActions with lambdas that forward to the live controller or, for passage
 * threads, to the application state. Both targets are held through weak QPointers tested at the
 * moment of the call, so copies of the struct may outlive them and their calls then do nothing.
 * Every action is set here, so a caller's test for an empty action passes even when the controller
 * is gone.
 */
#include "live/views/LivePanelActions.h"

#include "app/AppState.h"
#include "live/LiveModeController.h"

#include <QPointer>

LivePanelActions LivePanelActions::forState(AppState& state) {
  // The controller is looked up once, here. If it is null now the actions stay inert, and they
  // don't follow a controller the state might hold later.
  const QPointer<LiveModeController> controller(state.liveModeController.get());
  LivePanelActions actions;
  actions.suggestPassagesNow = [controller] {
    if (controller) controller->suggestPassagesNow();
  };
  actions.jumpToSuggestion = [controller](const LiveSourceSuggestion& suggestion) {
    if (controller) controller->jumpToSuggestion(suggestion);
  };
  actions.saveIntent = [controller] {
    if (controller) controller->saveIntent();
  };
  actions.suggestSessionIntent = [controller] {
    if (controller) controller->suggestSessionIntent();
  };
  // Captures the state instead of the controller, since AppState itself makes the thread.
  actions.createPassageThread = [weak = QPointer<AppState>(&state)](const LiveAnnotationDraft& draft) {
    if (weak) weak->createPassageThread(draft);
  };
  actions.toggleReplayPlayback = [controller] {
    if (controller) controller->toggleReplayPlayback();
  };
  actions.seekReplay = [controller](qint64 ms) {
    if (controller) controller->seekReplay(ms);
  };
  actions.retranscribeSession = [controller](const QUrl& folder) {
    if (controller) controller->retranscribeSession(folder);
  };
  actions.start = [controller] {
    if (controller) controller->start();
  };
  actions.stop = [controller] {
    if (controller) controller->stop();
  };
  actions.revealSessionsFolder = [controller] {
    if (controller) controller->revealSessionsFolder();
  };
  actions.renameReplaySession = [controller](const QString& name) {
    if (controller) controller->renameReplaySession(name);
  };
  actions.toggleCaptureSource = [controller](LiveModeStore::CaptureSource source) {
    if (controller) controller->toggleCaptureSource(source);
  };
  actions.copySessionFolderPath = [controller] {
    if (controller) controller->copySessionFolderPath();
  };
  actions.replay = [controller](const QUrl& folder) {
    if (controller) controller->replay(folder);
  };
  return actions;
}

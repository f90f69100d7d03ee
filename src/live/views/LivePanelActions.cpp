#include "live/views/LivePanelActions.h"

#include "app/AppState.h"
#include "live/LiveModeController.h"

#include <QPointer>

LivePanelActions LivePanelActions::forState(AppState& state) {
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
  return actions;
}

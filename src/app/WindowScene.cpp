#include "app/WindowScene.h"

#include "app/AppState.h"
#include "app/AppStateHolder.h"
#include "app/LaunchRouter.h"

WindowScene::WindowScene(AppState& state, QObject* parent) : QObject(parent), state_(&state) {}

void WindowScene::contentShown() {
  if (!state_) return;
  state_->routeLaunchTargets();
  state_->scheduleInitialWorkspaceRestore();
  AppStateHolder::setAppState(state_);
  if (observingRouter_) return;
  observingRouter_ = true;
  connect(&LaunchRouter::shared(), &LaunchRouter::launchTargetEnqueued, this, [this] {
    if (state_) state_->routeLaunchTargets();
  });
}

void WindowScene::openURL(const QString& url) {
  if (state_) state_->handleOpenURL(url);
}

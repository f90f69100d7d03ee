#include "app/AppStateHolder.h"

#include "app/AppState.h"

namespace {
QPointer<AppState>& held() {
  static QPointer<AppState> state;
  return state;
}
}  // namespace

AppState* AppStateHolder::appState() { return held().data(); }

void AppStateHolder::setAppState(AppState* state) { held() = state; }

#pragma once

#include <QPointer>

class AppState;

// The application state for code that is handed none: set each time the window's content is
// shown, never cleared (it reads as null once the state is gone). Main thread only.
namespace AppStateHolder {
AppState* appState();
void setAppState(AppState* state);
}  // namespace AppStateHolder

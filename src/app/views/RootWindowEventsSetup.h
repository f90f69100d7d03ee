#pragma once

#include "shell/views/RootWindowEvents.h"

class AppState;

// The window events' reach into the application state, held weakly: the status area, the window
// chrome, the shown document, its threads, the four selection actions and opening dropped files.
RootWindowEventsEnvironment rootWindowEventsEnvironment(
    AppState& state, SelectionActionPopoverManager& popover = SelectionActionPopoverManager::shared());

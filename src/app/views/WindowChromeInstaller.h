#pragma once

#include "app/AppState.h"

// How the application state fits windows with the top bar here: its main windows are the
// MainWindows among the top-level widgets (dialogs, tool windows and popups are left as they
// are), and each gets a TopBarView as the first row of its content.
AppState::WindowChrome windowChromeInstaller(AppState& state);

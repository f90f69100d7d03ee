#pragma once

class AppState;

// The widget questions the application state's key routing asks: whether a text field has the
// focus, which delivery of a key is the one to the focused widget, whether the focused CSV grid
// takes a key itself, how the focus is taken from a field, and whether a popover is open for
// Escape to close. Set once per state, before the
// window first shows (which installs the routing).
void setUpKeyRouting(AppState& state);

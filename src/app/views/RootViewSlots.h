#pragma once

class AppState;
class ViewSlots;

// Fills the root view's viewSlots with the views that exist: the document map and the status
// history. Later views register theirs here.
void registerRootViews(ViewSlots& viewSlots, AppState& state);

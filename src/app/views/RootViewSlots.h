#pragma once

#include "quiz/views/QuizViewEnvironment.h"

class AppState;
class ViewSlots;
struct RootViewEnvironment;

// Fills the root view's viewSlots with the views that exist: the document map, the status
// history, the region tools (overlay, hint, strip, floating region and its two panels), the quiz
// modal (the question, the report and the flashcard review), the X-Ray panel docked and in its
// modal, and the Live card. Later views register theirs here.
void registerRootViews(ViewSlots& viewSlots, AppState& state);

// The quiz views' stores, controller and calls, reaching the state weakly.
QuizViewEnvironment quizViewEnvironment(AppState& state);

// The root window follows the passage threads: the margin cards show while the shown document
// has threads, and the document area looks again whenever they change.
void connectPassageThreads(RootViewEnvironment& environment, AppState& state);

#pragma once

#include "base/Clock.h"
#include "quiz/engine/QuizRuntime.h"

#include <QPointer>

#include <functional>

class FlashcardStore;
class QuizController;
class QuizStore;
class QWidget;
class UIStore;

// What the quiz views read and call: the stores they draw, the one quiz controller with a fresh
// runtime for each of its calls, and the application's viewport refresh. The views keep no quiz
// logic of their own; every control writes one store field or makes one controller call.
struct QuizViewEnvironment {
  QPointer<QuizStore> quiz;
  QPointer<UIStore> ui;
  // The due and total card counts of the flashcard mode.
  QPointer<FlashcardStore> flashcards;
  // Lives as long as the application state; null makes every control do nothing.
  QuizController* controller = nullptr;
  std::function<QuizRuntime()> runtime = [] { return QuizRuntime{}; };
  std::function<void()> refreshViewportStatus = [] {};
  // The flashcard review, shown under the header in flashcard mode; none leaves the space empty.
  // `inQuizWindow` is true for the quiz window's, false for the study panel's: their keys rank
  // differently.
  std::function<QWidget*(QWidget* parent, bool inQuizWindow)> makeFlashcardPanel;
  // Ticks the elapsed time of the header.
  Clock* clock = &Clock::shared();
};

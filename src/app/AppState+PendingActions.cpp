#include "app/AppState.h"

#include "app/state/StatusStore.h"

// The actions of features still to come: each says so on the status line and changes nothing,
// so a menu entry or command that reaches one is never silent.

void AppState::reportNotAvailableYet(const QString& feature) {
  statusStore->setCurrent(feature + QStringLiteral(" is not available yet."));
}

void AppState::toggleSpeedReader() { reportNotAvailableYet(QStringLiteral("Speed reader")); }

void AppState::openFlashcardLibrary() { reportNotAvailableYet(QStringLiteral("Flashcards")); }

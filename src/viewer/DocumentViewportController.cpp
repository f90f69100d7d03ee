#include "viewer/DocumentViewportController.h"

#include "app/StatusStore.h"
#include "app/UIStore.h"

DocumentViewportController& DocumentViewportController::shared() {
  // Never destroyed: callers may reach it from anywhere until the process ends.
  static auto* controller = new DocumentViewportController();
  return *controller;
}

// Without a document view there is no find state to forget and no highlight to remove.
void DocumentViewportController::clearFind() {}

bool DocumentViewportController::hasFindMatches(const QString&) const { return false; }

FindMatchPosition DocumentViewportController::advanceFindMatch() { return {}; }

FindMatchPosition DocumentViewportController::nextFindMatch() { return {}; }

FindMatchPosition DocumentViewportController::previousFindMatch() { return {}; }

void DocumentViewportController::findNext(const QString&, bool, UIStore& ui, StatusStore& status,
                                          FindResultHandler) {
  clearFind();
  ui.setFindResultText(QStringLiteral("0/0"));
  status.setCurrent(QStringLiteral("No match"));
}

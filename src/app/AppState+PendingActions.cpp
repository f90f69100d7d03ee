#include "app/AppState.h"

#include "app/state/StatusStore.h"

// What an action of a feature still to come says on the status line, so that a control reaching
// one is never silent.

void AppState::reportNotAvailableYet(const QString& feature) {
  statusStore->setCurrent(feature + QStringLiteral(" is not available yet."));
}

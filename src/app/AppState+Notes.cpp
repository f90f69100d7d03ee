#include "app/AppState.h"

#include "app/state/StatusStore.h"

// Text boxes arrive with the PDF notes; until then a placement says so and changes nothing.
void AppState::placeTextBox(const VisualRegionSelection&) {
  statusStore->setCurrent(QStringLiteral("Text box is not available yet."));
}

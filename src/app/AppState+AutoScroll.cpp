#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "viewer/DocumentViewportController.h"

void AppState::closeAutoScroll() {
  DocumentViewportController::shared().stopAutoScroll();
  if (ui->activeModal() == ActiveModal::autoScroll) ui->setActiveModal(std::nullopt);
  statusStore->setCurrent(QStringLiteral("Auto-scroll stopped"));
}

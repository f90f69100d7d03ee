#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "speed_reader/AutoScrollStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>
#include <cmath>

// Auto-scroll's actions. The viewport runs the timer and reports every start and stop to the
// store; these decide what to start, stop and show, and say so.

namespace {
const QString cannotScrollMessage = QStringLiteral("Open a PDF to use :autoscroll");

QString paceMessage(double pagesPerMinute) {
  return QStringLiteral("Auto-scroll %1 pages/min").arg(AutoScrollStore::rateText(pagesPerMinute));
}
}  // namespace

void AppState::openAutoScroll(std::optional<double> pagesPerMinute) {
  const double asked = pagesPerMinute.value_or(autoScroll->pagesPerMinute());
  const double pace = std::isfinite(asked) ? std::max(asked, AutoScrollStore::minimumPagesPerMinute)
                                           : AutoScrollStore::minimumPagesPerMinute;
  if (!DocumentViewportController::shared().startAutoScroll(pace)) {
    statusStore->setCurrent(cannotScrollMessage);
    return;
  }
  autoScroll->setVisible(true);
  autoScroll->setPagesPerMinute(pace);
  ui->setActiveModal(ActiveModal::autoScroll);
  statusStore->setCurrent(paceMessage(pace));
}

void AppState::closeAutoScroll() {
  DocumentViewportController::shared().stopAutoScroll();
  autoScroll->setVisible(false);
  // Another modal that has taken the control's place stays.
  if (ui->activeModal() == ActiveModal::autoScroll) ui->setActiveModal(std::nullopt);
  statusStore->setCurrent(QStringLiteral("Auto-scroll stopped"));
}

void AppState::toggleAutoScrollPlayback() {
  if (!autoScroll->visible() && ui->activeModal() != ActiveModal::autoScroll) return;
  DocumentViewportController& viewport = DocumentViewportController::shared();
  if (viewport.isAutoScrolling()) {
    viewport.stopAutoScroll();
    statusStore->setCurrent(QStringLiteral("Auto-scroll paused"));
    return;
  }
  const double pace = autoScroll->pagesPerMinute();
  statusStore->setCurrent(viewport.startAutoScroll(pace) ? paceMessage(pace) : cannotScrollMessage);
}

void AppState::adjustAutoScrollSpeed(int steps) {
  if (!autoScroll->visible() && ui->activeModal() != ActiveModal::autoScroll) return;
  // Not snapped to tenths: only the text rounds.
  const double pace = std::min(std::max(autoScroll->pagesPerMinute() + steps * AutoScrollStore::stepPagesPerMinute,
                                        AutoScrollStore::minimumPagesPerMinute),
                               AutoScrollStore::maximumPagesPerMinute);
  autoScroll->setPagesPerMinute(pace);
  // A paused scroll stays paused and keeps the pace for its next start.
  DocumentViewportController& viewport = DocumentViewportController::shared();
  if (viewport.isAutoScrolling()) viewport.startAutoScroll(pace);
  statusStore->setCurrent(paceMessage(pace));
}

void AppState::toggleAutoScroll() {
  if (ui->activeModal() == ActiveModal::autoScroll) {
    closeAutoScroll();
  } else {
    openAutoScroll(std::nullopt);
  }
}

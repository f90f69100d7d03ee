#include "shell/views/LocalDefinitionPopoverManager.h"

#include "app/AppState.h"

#include "shell/PopoverPlacement.h"
#include "shell/views/LocalDefinitionPopoverView.h"
#include "shell/views/PopoverLayer.h"
#include "viewer/DocumentViewportController.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

LocalDefinitionPopoverManager& LocalDefinitionPopoverManager::shared() {
  static LocalDefinitionPopoverManager* manager = new LocalDefinitionPopoverManager();
  return *manager;
}

LocalDefinitionPopoverManager::LocalDefinitionPopoverManager() {
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &LocalDefinitionPopoverManager::applyApplicationState);
  }
  // The page moving under it takes its word away: it closes rather than point at other text.
  DocumentViewportController& viewport = DocumentViewportController::shared();
  connect(&viewport, &DocumentViewportController::viewportChanged, this, &LocalDefinitionPopoverManager::close);
  connect(&viewport, &DocumentViewportController::pdfViewChanged, this, &LocalDefinitionPopoverManager::close);
}

QPoint LocalDefinitionPopoverManager::panelOrigin(QRect windowSelection, QRect area, QSize panelSize) {
  return PopoverPlacement::origin(windowSelection, area, panelSize, gap);
}

void LocalDefinitionPopoverManager::show(LocalDefinitionPopoverView* view, QRect screenRect, QWidget* within) {
  if (!view) return;
  if (!within) {
    view->deleteLater();
    return;
  }
  QWidget* window = within->window();
  view->setParent(window);
  const QRect windowRect(window->mapFromGlobal(screenRect.topLeft()), screenRect.size());
  view->move(panelOrigin(windowRect, PopoverLayer::documentArea(window), view->size()));
  close();
  panel_ = view;
  // Shown whether or not the application is active; deactivation hides it again.
  view->show();
  PopoverLayer::shared().add(view, [] { LocalDefinitionPopoverManager::shared().close(); });
}

void LocalDefinitionPopoverManager::close() {
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = nullptr;
}

void LocalDefinitionPopoverManager::applyApplicationState(Qt::ApplicationState state) {
  if (panel_) panel_->setVisible(state == Qt::ApplicationActive);
}

void installLocalDefinitionPopover(AppState& state, QWidget* window) {
  QPointer<QWidget> host(window);
  state.setDefinitionPopoverPresenter([host](AppState::DefinitionPopover popover) {
    if (!host) return;
    auto close = [] { LocalDefinitionPopoverManager::shared().close(); };
    auto ask = [close, onAskAgent = std::move(popover.onAskAgent)] {
      close();
      if (onAskAgent) onAskAgent();
    };
    LocalDefinitionPopoverManager::shared().show(
        new LocalDefinitionPopoverView(popover.term, popover.result, ask, close), popover.near.toRect(), host);
  });
}

#include "shell/views/LocalDefinitionPopoverManager.h"

#include "shell/views/LocalDefinitionPopoverView.h"

#include <QGuiApplication>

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
}

QPoint LocalDefinitionPopoverManager::panelOrigin(QRect windowSelection, QSize windowSize, QSize panelSize) {
  const QRectF selection = QRectF(windowSelection);
  QPointF origin(selection.center().x() - panelSize.width() / 2.0, selection.top() - gap - panelSize.height());
  const QRectF visible(QPointF(0, 0), QSizeF(windowSize));
  if (!visible.contains(selection.center())) return origin.toPoint();
  if (origin.y() < visible.top()) origin.setY(selection.bottom() + gap);
  // As on a screen: a popover larger than the window keeps its right edge and its top in view.
  origin.setX(std::min(std::max(origin.x(), visible.left()), visible.right() - panelSize.width()));
  origin.setY(std::max(std::min(origin.y(), visible.bottom() - panelSize.height()), visible.top()));
  return origin.toPoint();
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
  view->move(panelOrigin(windowRect, window->size(), view->size()));
  close();
  panel_ = view;
  // Shown whether or not the application is active; deactivation hides it again.
  view->show();
  view->raise();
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

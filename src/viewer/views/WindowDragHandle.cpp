/*
 * Turns left-button presses on the widget into a window move or a change of the window's size. A
 * press only arms pressed_ and notes its place; the first move event past the drag distance
 * disarms it and starts the move, while a release or a double click disarms it without one. Both
 * effects go through actions_, which a caller may replace or leave empty, so each is tested before
 * its call.
 */
#include "viewer/views/WindowDragHandle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

WindowDragHandle::WindowDragHandle(QWidget* parent) : QWidget(parent) {
  actions_.startMove = [](QWindow& window) { window.startSystemMove(); };
  actions_.toggleZoom = [](QWidget& window) {
    if (window.isMaximized()) {
      window.showNormal();
    } else {
      window.showMaximized();
    }
  };
}

void WindowDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The move starts once the pointer travels, so a double click stays a double click instead
  // of being swallowed by a move the window system began on the first press.
  pressed_ = true;
  pressedAt_ = event->position().toPoint();
  event->accept();
}

void WindowDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  event->accept();
  // The length adds both axes: with a start distance of 10, a pointer 6 right and 4 down has gone
  // 10, which is enough.
  if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the call, so further move events of the same press cannot start a second move.
  pressed_ = false;
  if (QWindow* window = this->window()->windowHandle(); window && actions_.startMove) actions_.startMove(*window);
}

void WindowDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
}

void WindowDragHandle::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  pressed_ = false;
  event->accept();
  QWidget* window = this->window();
  if (window != this && window->windowHandle() && actions_.toggleZoom) actions_.toggleZoom(*window);
}

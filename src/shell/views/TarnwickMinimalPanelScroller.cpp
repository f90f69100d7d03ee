/*
 * Restyles the scroll area around a zero-size marker widget at every show.
 */
#include "shell/views/TarnwickMinimalPanelScroller.h"

#include "shell/views/PanelScrollerStyle.h"

#include <QPointer>
#include <QTimer>

TarnwickMinimalPanelScroller::TarnwickMinimalPanelScroller(QWidget* parent) : QWidget(parent) {
  setFixedSize(0, 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void TarnwickMinimalPanelScroller::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyMinimalPanelScrollerStyleRecursively(this);
  // With this as context, the call is dropped if the widget is deleted first.
  QTimer::singleShot(0, this, [this] { applyMinimalPanelScrollerStyleRecursively(this); });
}

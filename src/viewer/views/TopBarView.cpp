#include "viewer/views/TopBarView.h"

#include "app/style/Palette.h"
#include "viewer/views/TopBarTabsView.h"
#include "viewer/views/WindowDragHandle.h"

#include <QHBoxLayout>
#include <QPainter>

TopBarView::TopBarView(AppState& state, Clock& clock, QWidget* parent) : QWidget(parent) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The strip sits inside the handle, so presses that its empty parts leave untaken travel up
  // to the handle.
  dragHandle_ = new WindowDragHandle(this);
  layout->addWidget(dragHandle_);
  auto* row = new QHBoxLayout(dragHandle_);
  row->setContentsMargins(leadingInset, 0, 0, 0);
  row->setSpacing(0);
  tabs_ = new TopBarTabsView(state, clock, dragHandle_);
  row->addWidget(tabs_, 1);
}

void TopBarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::windowBackground().current());
  QColor divider = Palette::hairline().current();
  divider.setAlphaF(float(dividerOpacity));
  painter.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

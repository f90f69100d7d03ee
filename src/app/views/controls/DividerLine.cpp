/*
 * Paints a thin line by filling the whole widget, whose thickness the constructor fixes at one
 * pixel.
 */
#include "app/views/controls/DividerLine.h"

#include "app/style/Palette.h"

#include <QPainter>

DividerLine::DividerLine(Qt::Orientation orientation, double opacity, QWidget* parent)
    : QWidget(parent), opacity_(opacity) {
  setObjectName(QStringLiteral("divider"));
  if (orientation == Qt::Horizontal) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void DividerLine::paintEvent(QPaintEvent*) {
  // The colour is looked up at each paint, so a repaint is enough to follow the appearance.
  QPainter(this).fillRect(rect(), withOpacity(Palette::hairline().current(), opacity_));
}

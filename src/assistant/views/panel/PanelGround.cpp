/*
 * Paints the given button look across the widget's whole rectangle.
 */
#include "assistant/views/panel/PanelGround.h"

#include <QPainter>

void PanelGround::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PlainContentButton::paintLook(painter, QRectF(rect()), look_);
}

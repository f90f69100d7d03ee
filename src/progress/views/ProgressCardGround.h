#pragma once

#include "app/style/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

// The ground of the panel's cards (figures and threads): the surface colour in a rounded rectangle
// of radius 6 with a one-point hairline, in the colours of the appearance in effect.
inline void paintProgressCardGround(QWidget& widget) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.fillPath(shape, Palette::surface().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}

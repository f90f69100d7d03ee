#include "app/views/controls/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace SoftShadow {
void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal blur,
           QPointF offset) {
  const int rings = std::max(1, int(std::ceil(blur)));
  const QRectF base = shape.translated(offset);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Each ring adds its share; where they all overlap (under the shape) the full colour builds up,
  // and it falls off evenly to the outermost ring.
  QColor ring = color;
  ring.setAlphaF(float(1.0 - std::pow(1.0 - color.alphaF(), 1.0 / rings)));
  painter.setBrush(ring);
  for (int i = rings; i >= 1; --i) {
    const qreal spread = blur * i / rings;
    QPainterPath path;
    path.addRoundedRect(base.adjusted(-spread, -spread, spread, spread), cornerRadius + spread, cornerRadius + spread);
    painter.drawPath(path);
  }
  painter.restore();
}

QMargins margins(qreal blur, QPointF offset) {
  const auto side = [](qreal value) { return std::max(0, int(std::ceil(value))); };
  return QMargins(side(blur - offset.x()), side(blur - offset.y()), side(blur + offset.x()), side(blur + offset.y()));
}
}  // namespace SoftShadow

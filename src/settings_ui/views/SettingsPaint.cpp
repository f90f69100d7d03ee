#include "settings_ui/views/SettingsPaint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace SettingsPaint {
QColor tone(const DynamicColor& color, double opacity) { return withOpacity(color.current(), opacity); }

QColor accent(double opacity) { return withOpacity(Palette::accent(), opacity); }

QColor mixed(const QColor& from, const QColor& to, double progress) {
  if (progress <= 0) return from;
  if (progress >= 1) return to;
  const double t = progress;
  const auto channel = [t](float a, float b) { return a + (b - a) * float(t); };
  QColor colour;
  colour.setRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                 channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
  return colour;
}

void roundedTile(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(rect, radius, radius);
  if (fill.alpha() > 0) painter.fillPath(shape, fill);
  if (stroke.alpha() > 0) {
    // Half a pixel in, so the whole line lies inside the shape.
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
  }
  painter.restore();
}
}  // namespace SettingsPaint

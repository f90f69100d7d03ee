#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>

class QPainter;

// A soft shadow under a rounded shape, drawn with the painter (so it fades with the painter's
// opacity, which a graphics effect would not): rings of the colour that thin out to nothing
// `blur` pixels beyond the shape, moved by `offset`.
namespace SoftShadow {
void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal blur, QPointF offset);
// The room a widget needs around the shape to hold the whole shadow.
QMargins margins(qreal blur, QPointF offset);
}  // namespace SoftShadow

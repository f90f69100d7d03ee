/*
 * Draws a small rounded key shape and lets the label it derives from paint the caption over it.
 */
#include "speed_reader/views/KeyCap.h"

#include <QPainter>
#include <QPainterPath>

KeyCap::KeyCap(const QString& caption, const QFont& font, QWidget* parent) : ToneLabel(Palette::ink(), 1, parent) {
  setObjectName(QStringLiteral("keyCap"));
  setText(caption);
  setFont(font);
  const int side = caption == u"Space" ? 7 : 5;
  setContentsMargins(side, 0, side, 0);
  setAlignment(Qt::AlignCenter);
  setMinimumHeight(minimumHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The inner block ends the first painter before the base class paints, as a widget takes only one
// active painter at a time.
void KeyCap::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, so that the 1-wide border is not cut at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::surface().current());
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
  ToneLabel::paintEvent(event);
}

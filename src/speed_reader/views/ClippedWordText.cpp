/*
 * Draws a single line of text inside a box, and wraps that drawing in a widget whose setters ask
 * for a repaint only when the value really changes.
 */
#include "speed_reader/views/ClippedWordText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

void drawClippedWordText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                         const QColor& color, Qt::Alignment alignment) {
  if (text.isEmpty() || box.isEmpty()) return;
  const QFontMetricsF metrics(font);
  // Rounded up so that a fraction of a pixel is not cut off the last glyph, then held to the box:
  // an advance of 60.2 in a box 100 wide gives a line of 61, centred from 19.5.
  const double width = std::min(std::ceil(metrics.horizontalAdvance(text)), box.width());
  const double height = std::min(std::ceil(metrics.height()), box.height());
  const double top = std::max((box.height() - height) / 2, 0.0);
  double left = 0;
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (alignment & Qt::AlignHCenter) {
    left = std::max((box.width() - width) / 2, 0.0);
    horizontal = Qt::AlignHCenter;
  } else if (alignment & Qt::AlignRight) {
    left = std::max(box.width() - width, 0.0);
    horizontal = Qt::AlignRight;
  }
  const QRectF line(box.left() + left, box.top() + top, width, height);
  painter.save();
  // Intersecting keeps a clip the caller has already set; save and restore hand the painter back
  // with its own clip, font and pen.
  painter.setClipRect(line, Qt::IntersectClip);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(line, int(horizontal | Qt::AlignTop | Qt::TextSingleLine), text);
  painter.restore();
}

// The colour is read from the palette once, here, so a later palette change does not reach it.
ClippedWordText::ClippedWordText(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::WindowText)) {}

void ClippedWordText::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  update();
}

void ClippedWordText::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void ClippedWordText::setAlignment(Qt::Alignment alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  update();
}

void ClippedWordText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawClippedWordText(painter, QRectF(rect()), text_, font(), color_, alignment_);
}

#include "app/views/controls/ToneLabel.h"

ToneLabel::ToneLabel(const DynamicColor& color, double opacity, QWidget* parent)
    : QLabel(parent), color_(color), opacity_(opacity) {
  setTextFormat(Qt::PlainText);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, currentColor());
  setPalette(colours);
}

QColor ToneLabel::currentColor() const {
  QColor colour = color_.current();
  colour.setAlphaF(float(colour.alphaF() * opacity_));
  return colour;
}

void ToneLabel::paintEvent(QPaintEvent* event) {
  const QColor wanted = currentColor();
  if (palette().color(QPalette::WindowText) != wanted) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, wanted);
    setPalette(colours);
  }
  QLabel::paintEvent(event);
}

#include "app/views/controls/ToneLabel.h"

#include <QPainter>
#include <QStyle>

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

void ToneLabel::setColor(const DynamicColor& color) {
  if (color.light == color_.light && color.dark == color_.dark) return;
  color_ = color;
  update();
}

void ToneLabel::paintEvent(QPaintEvent* event) {
  const QColor wanted = currentColor();
  if (palette().color(QPalette::WindowText) != wanted) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, wanted);
    setPalette(colours);
  }
  if (textFormat() != Qt::PlainText || !pixmap().isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  // The application's style sheet gives every widget one text colour, over any palette, so the
  // text is drawn here in the tone, where and as QLabel would place it.
  QPainter painter(this);
  drawFrame(&painter);
  const int inset = margin();
  const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
  int flags = QStyle::visualAlignment(layoutDirection(), alignment());
  if (wordWrap()) flags |= Qt::TextWordWrap;
  painter.setFont(font());
  painter.setPen(wanted);
  painter.drawText(area, flags, text());
}

ToneLabel* makeToneLabel(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                         QWidget* parent, bool wraps) {
  auto* label = new ToneLabel(color, 1, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setText(text);
  label->setWordWrap(wraps);
  if (wraps) {
    // Its height follows its width, as a wrapping label's does; a new policy must say so again.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
  }
  return label;
}

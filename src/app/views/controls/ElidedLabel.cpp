/*
 * Draws text on a single line, shortened to the widget's width. shownText() chooses the string
 * afresh at each paint: the full text if it fits, otherwise the shorter text if one is set, with
 * elision applied last to whichever was chosen.
 */
#include "app/views/controls/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(text), mode_(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

// No new geometry is requested, because sizeHint() measures the full text alone.
void ElidedLabel::setShorterText(const QString& text) {
  if (text == shorter_) return;
  shorter_ = text;
  update();
}

void ElidedLabel::setColor(const DynamicColor& color) {
  color_ = color;
  update();
}

QString ElidedLabel::shownText() const {
  // Line breaks would start a second line; they read as spaces here.
  QString line = text_;
  line.replace(u'\n', u' ');
  if (!shorter_.isEmpty() && QFontMetricsF(font()).horizontalAdvance(line) > width()) {
    line = shorter_;
    line.replace(u'\n', u' ');
  }
  // The shorter text may still be too wide, so it is elided as well.
  return fontMetrics().elidedText(line, mode_, width());
}

QSize ElidedLabel::sizeHint() const {
  QString line = text_;
  line.replace(u'\n', u' ');
  // Eliding compares fractional widths: a width rounded down would cut a text that fits.
  const qreal width = QFontMetricsF(font()).horizontalAdvance(line);
  // An advance of 80.3 gives 81 + 1 = 82 pixels.
  return QSize(int(std::ceil(width)) + 1, fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Without a colour of its own the label uses the palette's text colour.
  painter.setPen(color_ ? color_->current() : palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

void ElidedLabel::changeEvent(QEvent* event) {
  // Both size hints are measured in the current font, so the layout has to ask for them again.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

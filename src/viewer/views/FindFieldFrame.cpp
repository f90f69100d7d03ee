/*
 * Wraps a frameless QLineEdit in a widget that paints the rounded surface, and recolours the
 * field's text when a paint finds that the appearance has changed.
 */
#include "viewer/views/FindFieldFrame.h"

#include "app/style/Palette.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

FindFieldFrame::FindFieldFrame(const QString& placeholder, const QFont& font, Look look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)) {
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("field"));
  field_->setFrame(false);
  field_->setPlaceholderText(placeholder);
  field_->setFont(font);
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The application's style sheet would otherwise give the field a background of its own.
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  // Focus given to the frame goes on to the field.
  setFocusProxy(field_);
  applyTextColours();
}

void FindFieldFrame::applyTextColours() {
  // Recorded with the colours it belongs to, so paintEvent() can tell when they are out of date
  // and recolours once per change.
  applied_ = Palette::appearance();
  QPalette colours = field_->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, look_.text.current());
  colours.setColor(QPalette::PlaceholderText, Palette::mutedInk().current());
  field_->setPalette(colours);
}

void FindFieldFrame::paintEvent(QPaintEvent*) {
  // The appearance can change under a field already on screen.
  if (applied_ != Palette::appearance()) applyTextColours();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Half a pixel in, so the 1-wide border stays whole inside the widget instead of losing its
  // outer half at the edge.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  shape.addRoundedRect(outline, look_.cornerRadius, look_.cornerRadius);
  painter.fillPath(shape, withOpacity(look_.fill.current(), look_.fillOpacity));
  painter.setPen(QPen(withOpacity(look_.border.current(), look_.borderOpacity), 1));
  painter.drawPath(shape);
}

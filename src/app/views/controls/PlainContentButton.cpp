/*
 * Makes a button out of a box layout of widgets. Size questions go to QWidget, which answers from
 * that layout, and painting puts the look's fill and outline down before the base button paints.
 * Child widgets are made transparent to the mouse as they are added.
 */
#include "app/views/controls/PlainContentButton.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

PlainContentButton::PlainContentButton(Qt::Orientation orientation, QWidget* parent)
    : TarnwickPlainButton(QString(), parent),
      content_(
          new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this)) {
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PlainContentButton::setLook(const Look& look) {
  look_ = look;
  update();
}

// labelSize() is empty here, so the size has to come from the layout and its margins.
QSize PlainContentButton::sizeHint() const { return QWidget::sizeHint(); }

QSize PlainContentButton::minimumSizeHint() const { return QWidget::minimumSizeHint(); }

bool PlainContentButton::hasHeightForWidth() const { return QWidget::hasHeightForWidth(); }

int PlainContentButton::heightForWidth(int width) const { return QWidget::heightForWidth(width); }

void PlainContentButton::paintLook(QPainter& painter, const QRectF& rect, const Look& look) {
  if (!look.fill && !look.outline) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the 1-wide outline inside the rectangle: a width of 100 is stroked
  // along 0.5 and 99.5.
  shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), look.cornerRadius, look.cornerRadius);
  if (look.fill) painter.fillPath(shape, withOpacity(look.fill->current(), look.fillOpacity));
  if (look.outline) {
    painter.setPen(QPen(withOpacity(look.outline->current(), look.outlineOpacity), 1));
    painter.drawPath(shape);
  }
  painter.restore();
}

void PlainContentButton::paintEvent(QPaintEvent* event) {
  if (look_.fill || look_.outline) {
    // This painter ends with the block, because a widget can have only one active painter and the
    // base class paints next.
    QPainter painter(this);
    paintLook(painter, QRectF(rect()), look_);
  }
  TarnwickPlainButton::paintEvent(event);
}

void PlainContentButton::childEvent(QChildEvent* event) {
  // The label's widgets are drawn over the button; clicks and the hover go to the button.
  if (event->added()) {
    // The layout is a child too; the cast passes over it.
    if (auto* widget = qobject_cast<QWidget*>(event->child())) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  TarnwickPlainButton::childEvent(event);
}

#include "app/views/controls/PlainContentButton.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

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

void PlainContentButton::setShortcutKey(Qt::Key key) {
  if (!shortcut_) {
    // Window-wide, but a shortcut of a hidden widget does not fire: the key belongs to the
    // button exactly while the button is shown.
    shortcut_ = new QShortcut(this);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, [this] {
      if (isEnabled()) click();
    });
  }
  shortcut_->setKey(QKeySequence(key));
}

QSize PlainContentButton::sizeHint() const { return QWidget::sizeHint(); }

QSize PlainContentButton::minimumSizeHint() const { return QWidget::minimumSizeHint(); }

bool PlainContentButton::hasHeightForWidth() const { return QWidget::hasHeightForWidth(); }

int PlainContentButton::heightForWidth(int width) const { return QWidget::heightForWidth(width); }

void PlainContentButton::paintEvent(QPaintEvent* event) {
  if (look_.fill || look_.outline) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.cornerRadius, look_.cornerRadius);
    if (look_.fill) painter.fillPath(shape, withOpacity(look_.fill->current(), look_.fillOpacity));
    if (look_.outline) {
      painter.setPen(QPen(withOpacity(look_.outline->current(), look_.outlineOpacity), 1));
      painter.drawPath(shape);
    }
  }
  TarnwickPlainButton::paintEvent(event);
}

void PlainContentButton::childEvent(QChildEvent* event) {
  // The label's widgets are drawn over the button; clicks and the hover go to the button.
  if (event->added()) {
    if (auto* widget = qobject_cast<QWidget*>(event->child())) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  TarnwickPlainButton::childEvent(event);
}

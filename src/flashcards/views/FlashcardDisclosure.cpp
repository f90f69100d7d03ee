#include "flashcards/views/FlashcardDisclosure.h"

#include "platform/desktop/ReduceMotion.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

// Drawn over the content in the backdrop's colour, less opaque as more of the content shows.
class FlashcardDisclosure::Cover : public QWidget {
 public:
  Cover(const DynamicColor& backdrop, FlashcardDisclosure* owner) : QWidget(owner), owner_(owner), backdrop_(backdrop) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(backdrop_.current(), 1.0 - owner_->shownFraction()));
  }

 private:
  FlashcardDisclosure* owner_;
  DynamicColor backdrop_;
};

FlashcardDisclosure::FlashcardDisclosure(QWidget* content, const DynamicColor& backdrop, QWidget* parent)
    : QWidget(parent), content_(content), cover_(new Cover(backdrop, this)) {
  content_->setParent(this);
  content_->show();
  cover_->raise();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  hide();
}

QSize FlashcardDisclosure::sizeHint() const {
  const QSize hint = content_->sizeHint();
  return QSize(hint.width(), heightForWidth(hint.width()));
}

QSize FlashcardDisclosure::minimumSizeHint() const { return QSize(content_->minimumSizeHint().width(), 0); }

int FlashcardDisclosure::heightForWidth(int width) const {
  return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

void FlashcardDisclosure::placeContent() { content_->setGeometry(0, 0, width(), heightForWidth(width())); }

bool FlashcardDisclosure::event(QEvent* event) {
  // The content asks for another size (a message measured, a text changed).
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeContent();
  }
  return QWidget::event(event);
}

void FlashcardDisclosure::setOpen(bool open, std::chrono::milliseconds duration) {
  if (open == open_) return;
  open_ = open;
  const bool animate =
      !ReduceMotion::enabled() && duration.count() > 0 && parentWidget() && parentWidget()->isVisible();
  if (animation_) animation_->stop();
  if (!animate) {
    finish();
    return;
  }
  const int from = isVisible() ? height() : 0;
  if (open_ && !isVisible()) {
    setMaximumHeight(0);
    show();
  }
  // Laid out at the width it will have, the content tells its full height.
  const int width = this->width() > 0 ? this->width() : parentWidget()->contentsRect().width();
  const int full = heightForWidth(width);
  if (!animation_) {
    animation_ = new QPropertyAnimation(this, "maximumHeight", this);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QPropertyAnimation::valueChanged, this, [this] { step(); });
    connect(animation_, &QPropertyAnimation::finished, this, [this] { finish(); });
  }
  animation_->setDuration(int(duration.count()));
  animation_->setStartValue(from);
  animation_->setEndValue(open_ ? std::max(full, 1) : 0);
  cover_->setGeometry(rect());
  cover_->raise();
  cover_->show();
  animation_->start();
}

void FlashcardDisclosure::step() {
  if (!animation_) return;
  const double progress = animation_->easingCurve().valueForProgress(
      std::clamp(animation_->currentTime() / double(std::max(1, animation_->duration())), 0.0, 1.0));
  shown_ = open_ ? progress : 1.0 - progress;
  cover_->update();
}

void FlashcardDisclosure::finish() {
  // At rest the height follows the content again and nothing covers it.
  shown_ = open_ ? 1 : 0;
  cover_->hide();
  setMaximumHeight(QWIDGETSIZE_MAX);
  setVisible(open_);
}

void FlashcardDisclosure::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
  cover_->setGeometry(rect());
}

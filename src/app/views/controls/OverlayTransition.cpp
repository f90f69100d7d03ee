#include "app/views/controls/OverlayTransition.h"

#include "app/views/controls/ProgressTransition.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>

// Draws the view as it looks part of the way in: faded, moved back towards its edge and scaled
// about its anchor. The drawing may lie outside the view; the parent clips it.
class TransitionEffect : public QGraphicsEffect {
 public:
  TransitionEffect(QWidget* view, const TransitionStyle& style) : view_(view), style_(style) {}

  void setProgress(double progress) {
    progress_ = progress;
    updateBoundingRect();
    update();
  }

  QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(transform().mapRect(rect)); }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    painter->save();
    if (style_.fade) painter->setOpacity(painter->opacity() * std::clamp(progress_, 0.0, 1.0));
    painter->setTransform(transform(), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  // Where the view is drawn now, in its own coordinates.
  QTransform transform() const {
    QTransform shift;
    const double away = 1 - progress_;
    if (style_.moveFrom && view_ && view_->parentWidget()) {
      const QRect placed = view_->geometry();
      const QSize room = view_->parentWidget()->size();
      switch (*style_.moveFrom) {
        case Qt::TopEdge: shift.translate(0, -(placed.bottom() + 1) * away); break;
        case Qt::BottomEdge: shift.translate(0, (room.height() - placed.top()) * away); break;
        case Qt::LeftEdge: shift.translate(-(placed.right() + 1) * away, 0); break;
        case Qt::RightEdge: shift.translate((room.width() - placed.left()) * away, 0); break;
      }
    }
    const double scale = style_.scaleFrom + (1 - style_.scaleFrom) * progress_;
    if (scale != 1 && view_) {
      const QRectF bounds(view_->rect());
      const double x = style_.scaleAnchor.testFlag(Qt::AlignLeft)    ? bounds.left()
                       : style_.scaleAnchor.testFlag(Qt::AlignRight) ? bounds.right()
                                                                     : bounds.center().x();
      const double y = style_.scaleAnchor.testFlag(Qt::AlignTop)      ? bounds.top()
                       : style_.scaleAnchor.testFlag(Qt::AlignBottom) ? bounds.bottom()
                                                                      : bounds.center().y();
      shift.translate(x, y);
      shift.scale(scale, scale);
      shift.translate(-x, -y);
    }
    return shift;
  }

  QWidget* view_;
  TransitionStyle style_;
  double progress_ = 0;
};

OverlayTransition::OverlayTransition(QWidget* view, const TransitionStyle& style)
    : QObject(view), view_(view), style_(style) {
  progress_ = new ProgressTransition(this, [this](double progress) { apply(progress); });
}

OverlayTransition* OverlayTransition::of(const QWidget* view) {
  return view ? view->findChild<OverlayTransition*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

double OverlayTransition::progress() const { return progress_->value(); }

bool OverlayTransition::isRunning() const { return progress_->isRunning(); }

void OverlayTransition::enter(QWidget* view, const TransitionStyle& style, const Motion& motion) {
  if (!view) return;
  view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // In a window not shown yet there is nothing to come in over: the view is there when it shows,
  // rather than drawn frame by frame over the window's first paintings.
  if (motion.isInstant() || !view->window()->isVisible()) {
    delete of(view);
    view->show();
    return;
  }
  OverlayTransition* transition = of(view);
  if (!transition) transition = new OverlayTransition(view, style);
  transition->leaving_ = false;
  view->show();
  transition->run(1, motion);
}

void OverlayTransition::leave(QWidget* view, const TransitionStyle& style, const Motion& motion) {
  if (!view) return;
  OverlayTransition* transition = of(view);
  if (motion.isInstant()) {
    delete transition;
    view->hide();
    view->deleteLater();
    return;
  }
  if (!transition) {
    transition = new OverlayTransition(view, style);
    transition->progress_->moveTo(1, Motion::none());
  }
  transition->leaving_ = true;
  view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Keys typed while it fades belong to what lies under it, not to a field on its way out.
  if (QWidget* focus = QApplication::focusWidget(); focus && view->isAncestorOf(focus)) focus->clearFocus();
  transition->run(0, motion);
}

void OverlayTransition::run(double target, const Motion& motion) {
  if (!effect_) {
    effect_ = new TransitionEffect(view_, style_);
    view_->setGraphicsEffect(effect_);
  }
  progress_->moveTo(target, motion);
}

void OverlayTransition::apply(double progress) {
  if (effect_) effect_->setProgress(progress);
  if (progress_->isRunning() || !view_) return;
  // At rest: a view that came in loses its effect, one that went out goes.
  if (leaving_) {
    view_->hide();
    view_->deleteLater();
    return;
  }
  if (progress_->target() == 1 && progress == 1) view_->setGraphicsEffect(nullptr);
}

/*
 * Drives one number with a single QVariantAnimation that both moveTo() overloads restart. A timed
 * move lets the animation interpolate the value itself; a move along a motion runs it over elapsed
 * milliseconds and turns each tick into progress. Ticks, jumps and endings all pass through set(),
 * which stores the value and calls the owner back.
 */
#include "app/views/controls/ProgressTransition.h"

#include <QEasingCurve>
#include <QVariantAnimation>

ProgressTransition::ProgressTransition(QObject* owner, std::function<void(double)> apply)
    : QObject(owner), apply_(std::move(apply)), animation_(new QVariantAnimation(this)) {
  animation_->setEasingCurve(easeOut());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // Setting up the curve and end points of a stopped animation can report values too; those are
    // not progress and are dropped.
    if (animation_->state() != QAbstractAnimation::Running) return;
    set(alongMotion_ ? from_ + (target_ - from_) * motion_.progressAt(value.toDouble()) : value.toDouble());
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] { set(target_); });
}

QEasingCurve ProgressTransition::easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

bool ProgressTransition::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

void ProgressTransition::moveTo(double target, std::chrono::milliseconds duration, bool instant) {
  target_ = target;
  // Stopped before any set(), so that set() finds no running move and calls the owner even if the
  // value stays the same.
  animation_->stop();
  if (instant || duration.count() <= 0 || value_ == target) {
    set(target);
    return;
  }
  alongMotion_ = false;
  animation_->setEasingCurve(easeOut());
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->setDuration(int(duration.count()));
  animation_->start();
}

void ProgressTransition::moveTo(double target, const Motion& motion) {
  target_ = target;
  animation_->stop();
  if (motion.isInstant() || value_ == target) {
    set(target);
    return;
  }
  alongMotion_ = true;
  motion_ = motion;
  from_ = value_;
  // Linear, because the motion does the shaping. From 0.2 to 1, a motion progress of 0.5 gives 0.2
  // + 0.8 * 0.5 = 0.6.
  animation_->setEasingCurve(QEasingCurve::Linear);
  animation_->setStartValue(0.0);
  animation_->setEndValue(double(motion.totalMs()));
  animation_->setDuration(motion.totalMs());
  animation_->start();
}

void ProgressTransition::finish() {
  animation_->stop();
  set(target_);
}

void ProgressTransition::set(double value) {
  const bool changed = value != value_;
  value_ = value;
  // The owner hears of the end of every move, also one that left the value where it was.
  if (changed || !isRunning()) apply_(value_);
}

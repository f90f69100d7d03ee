#pragma once

#include "app/views/controls/Motion.h"

#include <QObject>

#include <chrono>
#include <functional>

class QVariantAnimation;

// One effect's progress between 0 and 1 (a hover wash, a press, a badge's entrance), moved to its
// target with the standard ease-out curve, or set at once when motion is reduced. Every new value
// goes to the owner's callback, which repaints. Main thread only.
class ProgressTransition : public QObject {
  Q_OBJECT
 public:
  ProgressTransition(QObject* owner, std::function<void(double)> apply);

  double value() const { return value_; }
  double target() const { return target_; }
  bool isRunning() const;

  // Heads for `target` over `duration` from where it is now; `instant` sets it at once.
  void moveTo(double target, std::chrono::milliseconds duration, bool instant);
  // Heads for `target` from where it is now along `motion`; a spring may pass the target on its
  // way to rest there.
  void moveTo(double target, const Motion& motion);
  // Ends a running move at its target now.
  void finish();

  // The ease-out timing curve (control points 0, 0, 0.58, 1).
  static QEasingCurve easeOut();

 private:
  void set(double value);

  std::function<void(double)> apply_;
  QVariantAnimation* animation_ = nullptr;
  double value_ = 0;
  double target_ = 0;
  // A move along a motion runs the animation over elapsed time and maps it through the motion.
  bool alongMotion_ = false;
  Motion motion_ = Motion::none();
  double from_ = 0;
};

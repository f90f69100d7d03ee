#pragma once

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

// Holds every Qt animation of the process still while it lives: the clock of the animations
// never ticks on its own, and `advance` moves each running animation under the application's
// windows on by exactly the time asked, so a test looks at an animation where it wants to.
class ManualAnimationDriver : public QAnimationDriver {
 public:
  ManualAnimationDriver() { install(); }
  ~ManualAnimationDriver() override { uninstall(); }
  ManualAnimationDriver(const ManualAnimationDriver&) = delete;
  ManualAnimationDriver& operator=(const ManualAnimationDriver&) = delete;

  using QAnimationDriver::advance;
  void advance(int ms) {
    QList<QPointer<QAbstractAnimation>> running;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running) running.append(animation);
      }
    }
    // An animation that ends may delete another view's; each is looked at only while it lives.
    for (const QPointer<QAbstractAnimation>& animation : running) {
      if (animation && animation->state() == QAbstractAnimation::Running) {
        animation->setCurrentTime(animation->currentTime() + ms);
      }
    }
  }
};

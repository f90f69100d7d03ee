/*
 * Turns a changed token in the store into one scroll step of the area that holds this widget. Each
 * store signal runs sync(), which restyles that area and compares the token with the last one
 * seen. A new token queues scrollStep(), which looks the area up again, since the widget tree may
 * have changed by then, and either jumps the scroll bar or animates it. One animation object is
 * made when first needed and then reused.
 */
#include "shell/views/PanelFlashcardScrollPulse.h"

#include "app/state/UIStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QAbstractScrollArea>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

PanelFlashcardScrollPulse::PanelFlashcardScrollPulse(UIStore& ui, QWidget* parent)
    : QWidget(parent), ui_(&ui), lastToken_(ui.panelScrollToken()) {
  setFixedSize(0, 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  connect(&ui, &UIStore::changed, this, &PanelFlashcardScrollPulse::sync);
}

QAbstractScrollArea* PanelFlashcardScrollPulse::enclosingScrollArea() const {
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) return area;
  }
  return nullptr;
}

void PanelFlashcardScrollPulse::sync() {
  if (!ui_) return;
  if (QAbstractScrollArea* area = enclosingScrollArea()) applyMinimalPanelScrollerStyle(area);
  const int token = ui_->panelScrollToken();
  if (token == lastToken_) return;
  // Recorded before the direction is read, so a token that comes with direction 0 is used up as
  // well.
  lastToken_ = token;
  const int direction = ui_->panelScrollDirection();
  if (direction == 0) return;
  // After the change that asked for it has reached every observer.
  QMetaObject::invokeMethod(
      this, [this, direction] { scrollStep(direction); }, Qt::QueuedConnection);
}

void PanelFlashcardScrollPulse::scrollStep(int direction) {
  QAbstractScrollArea* area = enclosingScrollArea();
  if (!area) return;
  QScrollBar* bar = area->verticalScrollBar();
  // A step asked for while one is under way goes on from where that one is headed.
  const bool moving = animation_ && animation_->state() == QAbstractAnimation::Running;
  const int from = moving ? animation_->endValue().toInt() : bar->value();
  // With a maximum of 250, a step down from 200 aims at 300 and is held at 250.
  const int target = std::clamp(from + (direction > 0 ? step : -step), 0, std::max(0, bar->maximum()));
  // Stopped before the comparison, or the early return would leave the old animation running on to
  // its former end. Qt also refuses a new target object while an animation runs.
  if (animation_) animation_->stop();
  if (target == bar->value()) return;
  if (ReduceMotion::enabled()) {
    bar->setValue(target);
    return;
  }
  if (!animation_) {
    animation_ = new QPropertyAnimation(bar, "value", this);
    animation_->setDuration(int(stepDuration.count()));
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
  }
  animation_->setTargetObject(bar);
  animation_->setStartValue(bar->value());
  animation_->setEndValue(target);
  animation_->start();
}

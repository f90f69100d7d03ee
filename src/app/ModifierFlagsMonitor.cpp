#include "app/ModifierFlagsMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
Qt::KeyboardModifiers modifierOfKey(int key) {
  switch (key) {
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Qt::AltModifier;
    case Qt::Key_Shift: return Qt::ShiftModifier;
    default: return Qt::NoModifier;
  }
}
}  // namespace

ModifierFlagsMonitor::ModifierFlagsMonitor(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

ModifierFlagsMonitor::~ModifierFlagsMonitor() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<Qt::KeyboardModifiers> ModifierFlagsMonitor::heldAfter(const QEvent& event) {
  if (!event.isInputEvent()) return std::nullopt;
  Qt::KeyboardModifiers held = static_cast<const QInputEvent&>(event).modifiers();
  if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
    // X11 reports the state from before the key, so a modifier's own press or release is settled here.
    const Qt::KeyboardModifiers own = modifierOfKey(static_cast<const QKeyEvent&>(event).key());
    if (event.type() == QEvent::KeyPress) {
      held |= own;
    } else {
      held &= ~own;
    }
  }
  return held;
}

bool ModifierFlagsMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (const std::optional<Qt::KeyboardModifiers> held = heldAfter(*event)) handler_(*held);
  return QObject::eventFilter(watched, event);
}

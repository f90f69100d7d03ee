#include "app/ModifierFlagsMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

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
  // Hover events are made by the toolkit (Qt Quick's items among them) from the state it last
  // heard, which on X11 is from before a modifier's own release: a badge would come back after
  // its key went up. The pointer's own events carry the state they happened in.
  if (event.type() == QEvent::HoverEnter || event.type() == QEvent::HoverMove || event.type() == QEvent::HoverLeave)
    return std::nullopt;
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

bool ModifierFlagsMonitor::isCurrent(const QInputEvent& event) {
  const quint64 timestamp = event.timestamp();
  // The window system's clock may wrap: only an event a little older than the newest is stale.
  constexpr quint64 staleWithin = 60'000;
  if (timestamp && timestamp < newestTimestamp_ && newestTimestamp_ - timestamp < staleWithin) return false;
  if (timestamp) newestTimestamp_ = timestamp;
  return true;
}

bool ModifierFlagsMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const std::optional<Qt::KeyboardModifiers> held = heldAfter(*event);
  if (held && isCurrent(static_cast<const QInputEvent&>(*event))) {
    // Keys held in a modal dialog (the file panel) are the dialog's: the window's shortcut badges
    // and chords stay down under it.
    handler_(QGuiApplication::modalWindow() ? Qt::NoModifier : *held);
  } else if (type == QEvent::WindowBlocked ||
             (type == QEvent::ApplicationStateChange &&
              static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)) {
    // A dialog opened over the window, or the application was left, with a modifier down: its
    // release is not the window's to see.
    handler_(Qt::NoModifier);
  }
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) &&
      routes_.navigationButton && !QGuiApplication::modalWindow()) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
      // Swallowed at its first delivery (the window, or the widget it is sent to), so acted on
      // once; the release and a second click of it are only swallowed.
      if (type == QEvent::MouseButtonPress) routes_.navigationButton(button == Qt::ForwardButton);
      return true;
    }
  }
  if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    // A key travels from the window to the focused widget and up its parents: only its delivery
    // to the focus counts.
    const bool toFocus =
        routes_.isFocusDelivery ? routes_.isFocusDelivery(watched) : watched == QGuiApplication::focusObject();
    if (toFocus && routeKey(watched, *static_cast<QKeyEvent*>(event))) return true;
  }
  return QObject::eventFilter(watched, event);
}

bool ModifierFlagsMonitor::routeKey(QObject*, QKeyEvent& event) {
  if (!routes_.keyDown) return false;
  if (event.type() == QEvent::KeyRelease) return routes_.keyUp && routes_.keyUp(event);
  if (routes_.focusTakesKey && routes_.focusTakesKey(event)) return false;
  const auto samePress = [&event](const RoutedPress& press) {
    return press.key == event.key() && press.modifiers == event.modifiers();
  };
  if (event.type() == QEvent::ShortcutOverride) {
    // Qt asks whether a shortcut may take the press before delivering it: the routing decides
    // now, and an accepted override keeps every menu shortcut from firing.
    const bool consumed = routes_.keyDown(event);
    pendingPress_ = RoutedPress{event.key(), event.modifiers(), consumed};
    if (consumed || (routes_.keepsFromShortcuts && routes_.keepsFromShortcuts(event))) {
      event.accept();
      return true;
    }
    return false;
  }
  // The key press: decided at its override already, or routed now.
  if (pendingPress_ && samePress(*pendingPress_)) {
    const bool consumed = pendingPress_->consumed;
    pendingPress_.reset();
    return consumed;
  }
  pendingPress_.reset();
  return routes_.keyDown(event);
}

#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QEvent;

class QInputEvent;
class QKeyEvent;

// The application-wide filter every input event passes first. It reports the modifier keys held
// after each event: Qt sends no event when only the modifiers change, so it watches every key press
// and release and every other input event that carries modifiers (pointer, wheel, tablet, touch).
// Once given key routes it also routes each key press, once, to them before any widget or menu
// shortcut sees it, and the mouse's back and forward buttons before any view. Main thread only.
class ModifierFlagsMonitor : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(Qt::KeyboardModifiers)>;
  // What the routing asks; true answers mean the press or release was consumed.
  struct KeyRoutes {
    std::function<bool(const QKeyEvent&)> keyDown;
    std::function<bool(const QKeyEvent&)> keyUp;
    // A press nobody consumed that still must not fire a menu shortcut (a bare typed key in a
    // text field).
    std::function<bool(const QKeyEvent&)> keepsFromShortcuts;
    // The focused widget takes this press itself, unrouted (the CSV grid's own keys).
    std::function<bool(const QKeyEvent&)> focusTakesKey;
    // Whether this delivery of a key event is the one to its focus (none: the application's focus
    // object); later deliveries to its parents are not routed again.
    std::function<bool(const QObject*)> isFocusDelivery;
    // The mouse's back (false) or forward (true) button was pressed; true: consumed, so no view
    // takes it for its own history.
    std::function<bool(bool forward)> navigationButton;
  };
  void setKeyRoutes(KeyRoutes routes) { routes_ = std::move(routes); }

  // Installs itself on the running application (nothing is watched without one).
  explicit ModifierFlagsMonitor(Handler handler, QObject* parent = nullptr);
  ~ModifierFlagsMonitor() override;

  // The modifiers held once `event` has happened, or nothing for an event without modifiers. The
  // press or release of a modifier key counts itself in or out, whichever way the platform
  // reported the state.
  static std::optional<Qt::KeyboardModifiers> heldAfter(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the event is not older than the newest one taken (and takes its time if so).
  bool isCurrent(const QInputEvent& event);
  // Routes one press at the first of its shortcut override or its key press; true: swallowed.
  bool routeKey(QObject* watched, QKeyEvent& event);

  Handler handler_;
  KeyRoutes routes_;
  // The press routed at its shortcut override, waiting for its key press.
  struct RoutedPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool consumed = false;
  };
  std::optional<RoutedPress> pendingPress_;
  // The time of the newest event whose modifiers were taken: an event older than it (a key the
  // web view hands back to its parents once its page has passed on it) tells nothing of now.
  quint64 newestTimestamp_ = 0;
};

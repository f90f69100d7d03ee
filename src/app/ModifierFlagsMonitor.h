#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QEvent;

// Reports the modifier keys held after every input event of the application. Qt sends no event
// when only the modifiers change, so this watches every key press and release and every other
// input event that carries modifiers (pointer, wheel, tablet, touch), from an application-wide
// event filter. Main thread only.
class ModifierFlagsMonitor : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(Qt::KeyboardModifiers)>;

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
  Handler handler_;
};

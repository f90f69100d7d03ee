#pragma once

#include "shell/views/StatusToastView.h"

// The short toast that confirms a keyboard action or a status change: the event's own symbol, or
// one for its level ("keyboard", "exclamationmark.circle.fill", "exclamationmark.triangle.fill"),
// red for an error and the accent otherwise, and the message. At most 420 wide and 32 high on
// black at 0.76. Pointer input passes through it to what lies underneath.
class HotkeyToastView : public StatusToastView {
  Q_OBJECT
 public:
  explicit HotkeyToastView(const StatusEvent& event, QWidget* parent = nullptr);

 protected:
  std::pair<QString, QColor> symbolFor(const StatusEvent& event) const override;
};

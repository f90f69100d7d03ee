#pragma once

#include "shell/views/StatusToastView.h"

class TarnwickPlainButton;

// The short toast that confirms a keyboard action or a status change: the event's own symbol, or
// one for its level ("keyboard", "exclamationmark.circle.fill", "exclamationmark.triangle.fill"),
// red for an error and the accent otherwise, and the message. At most 420 wide and 32 high on
// black at 0.76; a failure gets up to 900, so that the sentence naming the file and the reason
// fits. Pointer input passes through it to what lies underneath, unless the event offers an
// action: then its button (in the accent) takes clicks and the toast reports them.
class HotkeyToastView : public StatusToastView {
  Q_OBJECT
 public:
  static constexpr int failureMaximumWidth = 900;

  explicit HotkeyToastView(const StatusEvent& event, QWidget* parent = nullptr);

  // The action's button, or null when the event offers none.
  TarnwickPlainButton* actionButton() const { return actionButton_; }

 signals:
  // The action's button was pressed; the target is the event's action target.
  void actionTriggered(const QString& target);

 protected:
  std::pair<QString, QColor> symbolFor(const StatusEvent& event) const override;
  void eventChanged() override;

 private:
  static Chrome chromeFor(const StatusEvent& event);

  TarnwickPlainButton* actionButton_ = nullptr;
};

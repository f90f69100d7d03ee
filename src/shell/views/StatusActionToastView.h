#pragma once

#include "shell/views/StatusToastView.h"

class TarnwickPlainButton;

// The toast for a status message that names a file: a clipboard symbol in the accent, the message
// and, when the event's detail is not blank, a "File Manager" button that shows that file (the
// detail exactly as stored, also as the button's tooltip) in the desktop's file manager. At most
// 560 wide and 34 high on black at 0.82.
class StatusActionToastView : public StatusToastView {
  Q_OBJECT
 public:
  explicit StatusActionToastView(const StatusEvent& event, QWidget* parent = nullptr);

  // The File Manager button, or null when the detail is blank.
  TarnwickPlainButton* revealButton() const { return revealButton_; }

 protected:
  std::pair<QString, QColor> symbolFor(const StatusEvent& event) const override;
  void eventChanged() override;

 private:
  TarnwickPlainButton* revealButton_ = nullptr;
};

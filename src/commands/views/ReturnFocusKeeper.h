#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Keeps the keyboard in a text field that Return (or Ctrl+Return) submitted: a field that drops
// its focus while it handles the press, and stays on screen, gets it back before the next key is
// routed, so the next sentence is typed into it instead of being taken as reading keys. A field
// that is hidden by its Return (the omnibar closing) or that hands the focus to another widget is
// left alone, and so is every deliberate leaving (Escape, Backspace in an empty field, a click).
// Installed on the application after the key routing's own filter, so it sees keys first.
// Main thread only.
class ReturnFocusKeeper : public QObject {
  Q_OBJECT
 public:
  explicit ReturnFocusKeeper(QObject* parent = nullptr);
  ~ReturnFocusKeeper() override;

  // Installs one keeper on the running application; a later call puts it in front of the filters
  // installed since.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusChanged(QWidget* old, QWidget* now);
  // Gives a field its focus back when Return left the keyboard nowhere; true when it did.
  bool restore();

  // The field a Return press is being delivered to, and the one that press left without focus.
  QPointer<QWidget> submitting_;
  QPointer<QWidget> dropped_;
  bool resending_ = false;
};

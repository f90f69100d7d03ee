#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QKeyEvent;
class QWidget;

// Keeps the keyboard where the reader left it.
//
// A surface that takes the keyboard for a while, a dialog or other modal window or a surface of
// the window marked with FocusReturn (an overlay, a modal, a popover), gives it back when it
// closes, however it closes: the widget that had the focus before the surface took it gets it
// again, and its window is made the active one again (without a window manager, or with one that
// does not, a closed dialog would leave no window active, and every shortcut of the window dead).
// A surface the focus has left for another widget gives nothing back.
//
// A text field that Return (or Ctrl+Return) submitted, that drops its focus while it handles the
// press and stays on screen, gets it back before the next key is routed, so the next sentence is
// typed into it instead of being taken as reading keys. A field that is hidden by its Return (the
// omnibar closing, or an overlay fading out) or that hands the focus to another widget is left
// alone, and so is every deliberate leaving (Escape, Backspace in an empty field, a click). The
// press itself is never sent to the field again: a line edit passes Return on to its parents
// after submitting, and the field would submit twice.
//
// Installed on the application after the key routing's own filter, so it sees keys first. Main
// thread only.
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

  // A surface holding the keyboard, and where the keyboard was before it came.
  struct Held {
    QPointer<QWidget> surface;
    QPointer<QWidget> before;
    // Made active again when `before` is gone.
    QPointer<QWidget> window;
  };
  // The surface `widget` lies in: the nearest marked one, else its window when that is a dialog or
  // modal; null for none.
  static QWidget* surfaceOf(QWidget* widget);
  void hold(QWidget* surface, QWidget* before);
  // The surface closed or lost the keyboard: unless the focus has moved on to a widget outside
  // it, the keyboard goes back to where it was before.
  void giveBack(QWidget* surface);
  void giveBackLater(QWidget* surface);

  // The field a Return press is being delivered to, the press, and the field that press left
  // without focus.
  QPointer<QWidget> submitting_;
  struct Press {
    const QEvent* event = nullptr;
    quint64 timestamp = 0;
  };
  std::optional<Press> submittingPress_;
  QPointer<QWidget> dropped_;
  bool resending_ = false;
  QList<Held> held_;
  // The last widget that had the focus: a window that is deactivated before its dialog comes up
  // has none by the time the dialog takes the keyboard.
  QPointer<QWidget> lastFocus_;
};

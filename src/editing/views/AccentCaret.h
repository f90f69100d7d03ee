#pragma once

#include "base/Clock.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPlainTextEdit;

// A plain-text editor's caret drawn in the accent: Qt draws its own caret by inverting what lies
// below it, which takes no colour, so the editor's is turned off and this one, laid over the
// viewport, stands in. It shows while the editor has the focus and nothing is selected, and
// blinks at the desktop's rate on the clock seam, starting again visible after every move.
class AccentCaret : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 2;

  explicit AccentCaret(QPlainTextEdit& textView);

  // Where it is drawn now, in the viewport's coordinates; empty while it is not.
  QRect caretRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restart();
  void repaintCaret();

  QPointer<QPlainTextEdit> textView_;
  std::unique_ptr<Clock::RepeatingTimer> blink_;
  bool on_ = true;
  // Where it was last drawn: that spot is cleared when it moves.
  QRect drawn_;
};

/*
 * Draws a blinking caret on a transparent widget that covers the editor's viewport. Cursor moves
 * and focus changes go through restart(), which makes the caret visible and starts the blink anew;
 * selection changes, scrolling and each blink go straight to repaintCaret(). Both end in
 * caretRect(), which alone decides whether and where the caret shows.
 */
#include "editing/views/AccentCaret.h"

#include "app/style/Palette.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>

AccentCaret::AccentCaret(QPlainTextEdit& textView) : QWidget(textView.viewport()), textView_(&textView) {
  setObjectName(QStringLiteral("accentCaret"));
  // The overlay covers the whole viewport, so clicks must pass through it to the text.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  textView.setCursorWidth(0);
  setGeometry(textView.viewport()->rect());
  // The editor is watched for focus changes, its viewport for resizing.
  textView.installEventFilter(this);
  textView.viewport()->installEventFilter(this);
  connect(&textView, &QPlainTextEdit::cursorPositionChanged, this, &AccentCaret::restart);
  connect(&textView, &QPlainTextEdit::selectionChanged, this, &AccentCaret::repaintCaret);
  // Scrolling and relayout move the caret without moving it in the text.
  connect(&textView, &QPlainTextEdit::updateRequest, this, &AccentCaret::repaintCaret);
  show();
}

QRect AccentCaret::caretRect() const {
  if (!textView_ || !on_ || !textView_->hasFocus() || textView_->textCursor().hasSelection()) return {};
  const QRect at = textView_->cursorRect();
  return QRect(at.left(), at.top(), width, at.height());
}

void AccentCaret::restart() {
  on_ = true;
  blink_.reset();
  const int flash = QApplication::cursorFlashTime();
  // The flash time is a full cycle, so 1000 ms toggles the caret every 500 ms. At zero or below no
  // timer starts and the caret stays lit.
  if (textView_ && textView_->hasFocus() && flash > 0) {
    blink_ = Clock::shared().startRepeating(std::chrono::milliseconds(flash / 2), this, [this] {
      on_ = !on_;
      repaintCaret();
    });
  }
  repaintCaret();
}

void AccentCaret::repaintCaret() {
  const QRect now = caretRect();
  // Update requests also come for changes that leave the caret where it was.
  if (now == drawn_) return;
  update(drawn_.adjusted(-1, 0, 1, 0));
  update(now.adjusted(-1, 0, 1, 0));
  drawn_ = now;
}

void AccentCaret::paintEvent(QPaintEvent*) {
  const QRect caret = caretRect();
  if (caret.isEmpty()) return;
  QPainter(this).fillRect(caret, Palette::accent());
}

bool AccentCaret::eventFilter(QObject* watched, QEvent* event) {
  if (textView_ && watched == textView_->viewport() && event->type() == QEvent::Resize) {
    setGeometry(textView_->viewport()->rect());
  } else if (watched == textView_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The focus has moved already when the event comes.
    restart();
  }
  return QWidget::eventFilter(watched, event);
}

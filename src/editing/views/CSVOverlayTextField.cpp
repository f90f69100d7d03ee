#include "editing/views/CSVOverlayTextField.h"

#include <QKeyEvent>

CSVOverlayTextField::CSVOverlayTextField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool CSVOverlayTextField::event(QEvent* event) {
  // Tab ends the edit here instead of moving the focus along the window's chain.
  // Escape belongs to the edit, not to a shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      endEditing();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CSVOverlayTextField::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      if (onEscape) onEscape();
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      endEditing();
      event->accept();
      return;
    default: QLineEdit::keyPressEvent(event);
  }
}

void CSVOverlayTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup (the context menu) takes the focus for a moment; the edit goes on under it.
  if (event->reason() != Qt::PopupFocusReason) endEditing();
}

void CSVOverlayTextField::endEditing() {
  if (onEndEditing) onEndEditing();
}

/*
 * Turns key presses of one window into calls on the supplied actions and the viewport controller.
 * An application-wide event filter picks out the press delivered to the focused widget and passes
 * it to the key handler, whose true result stops the event there. The handler is an ordered chain
 * in which the first match wins: Escape, scoped keys, Ctrl combinations, auto-scroll keys, then
 * page, scroll and zoom keys. Moving a step changes which keys still work in text fields or behind
 * a modal.
 */
#include "viewer/views/ReadingKeyFilter.h"

#include "commands/views/TextInputFocus.h"
#include "viewer/DocumentViewportController.h"

#include <QApplication>
#include <QKeyEvent>

ReadingKeyFilter::ReadingKeyFilter(QWidget* window, Actions actions, QObject* parent)
    : QObject(parent), window_(window), actions_(std::move(actions)) {
  qApp->installEventFilter(this);
}

ReadingKeyFilter::~ReadingKeyFilter() {
  // qApp is null once the application object is gone, which a filter that outlives it would meet
  // here.
  if (qApp) qApp->removeEventFilter(this);
}

bool ReadingKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !window_) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Key presses travel up through the parents; only the first delivery counts.
  QWidget* focus = QApplication::focusWidget();
  // With no focus widget, the window itself stands in as the one accepted receiver.
  if (!widget || widget->window() != window_ || (focus ? widget != focus : widget != window_)) return false;
  return handleKeyPress(*static_cast<QKeyEvent*>(event), widget);
}

bool ReadingKeyFilter::handleKeyPress(const QKeyEvent& event, const QWidget* focus) {
  // Keypad keys carry their own modifier; left in, it would fail the NoModifier comparisons below,
  // for instance for keypad Enter.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const int key = event.key();
  actions_.noteKeyDown();
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && !TextInputFocus::isTextInputResponder(focus))
    return actions_.dismissLatestSurface();
  // Runs before the text-focus test, so scoped keys also see presses made in a text field,
  // including the Escape skipped above.
  if (actions_.scopedKeys(event)) return true;
  if (modifiers & Qt::ControlModifier) {
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both are matched before
    // plain Tab.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier))) {
      actions_.selectPreviousTab();
      return true;
    }
    if (key == Qt::Key_Tab) {
      actions_.selectNextTab();
      return true;
    }
    return false;
  }
  if ((modifiers & (Qt::AltModifier | Qt::MetaModifier)) || TextInputFocus::isTextInputResponder(focus)) return false;
  if (actions_.readingKeysBlocked()) return false;
  const QString text = event.text();
  // Must precede the viewport keys, where j, k and Space scroll; Shift+Space still gets through to
  // them.
  if (modifiers == Qt::NoModifier && actions_.autoScrollShown()) {
    switch (key) {
      case Qt::Key_J: actions_.adjustAutoScrollSpeed(-1); return true;
      case Qt::Key_K: actions_.adjustAutoScrollSpeed(1); return true;
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter: actions_.toggleAutoScrollPlayback(); return true;
      default: break;
    }
  }
  if (modifiers == Qt::NoModifier && text == u"a") {
    actions_.toggleAutoScroll();
    return true;
  }
  DocumentViewportController* viewport = actions_.viewport;
  // Tab switching and auto-scroll work without a viewport; everything below needs one.
  if (!viewport) return false;

  auto turn = [&](void (DocumentViewportController::*step)()) {
    (viewport->*step)();
    actions_.refreshViewportStatus();
    return true;
  };
  auto glide = [&](double distance) {
    viewport->queueKeyboardScroll(distance);
    return true;
  };
  switch (key) {
    case Qt::Key_Left: return turn(&DocumentViewportController::previousPage);
    case Qt::Key_Right: return turn(&DocumentViewportController::nextPage);
    case Qt::Key_Down: return glide(-lineStep);
    case Qt::Key_Up: return glide(lineStep);
    case Qt::Key_Space: viewport->scrollByViewport(modifiers & Qt::ShiftModifier, pageFraction); return true;
    default: break;
  }
  // Matches the typed character, not the key, so '+' works wherever the layout puts it, while a
  // capital such as 'H' is not taken.
  if (text.size() != 1) return false;
  switch (text.front().unicode()) {
    case 'h':
    case '[': return turn(&DocumentViewportController::previousPage);
    case 'l':
    case ']': return turn(&DocumentViewportController::nextPage);
    case 'j': return glide(-lineStep);
    case 'k': return glide(lineStep);
    case 'd': return glide(-largeStep);
    case 'u': return glide(largeStep);
    case 'w': return turn(&DocumentViewportController::zoomToFitWidth);
    case 'e': return turn(&DocumentViewportController::zoomToReadingColumn);
    case 'r': return turn(&DocumentViewportController::zoomToFitPage);
    case '=':
    case '+': return turn(&DocumentViewportController::zoomIn);
    case '-':
    case '_': return turn(&DocumentViewportController::zoomOut);
    case '0': return turn(&DocumentViewportController::resetZoom);
    default: return false;
  }
}

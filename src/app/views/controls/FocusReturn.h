#pragma once

#include <QWidget>

// Marks a surface laid over the window (an overlay, a modal, a popover) whose keyboard goes back
// where it was once the surface closes, however it closes: the keeper of the key routing
// (ReturnFocusKeeper) reads the mark. Dialogs and other modal windows need no mark.
namespace FocusReturn {
inline constexpr char markProperty[] = "tarnwickReturnsFocus";

inline void mark(QWidget* surface) {
  if (surface) surface->setProperty(markProperty, true);
}
inline bool isMarked(const QWidget* widget) { return widget && widget->property(markProperty).toBool(); }
}  // namespace FocusReturn

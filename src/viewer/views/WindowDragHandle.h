#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QWindow;

// The empty background of the top bar, which stands in for a title bar: pressing and dragging
// it moves the window through the window system (X11 and Wayland alike), and a double click
// maximises the window or gives back its size. Presses that the bar's tabs and buttons do not
// take reach it, as it lies behind all of them. A window that is not created yet is left alone.
class WindowDragHandle : public QWidget {
  Q_OBJECT
 public:
  // How the handle moves and zooms its window: the window system's by default.
  struct WindowActions {
    // Starts the window system's move, which follows the pointer until the button goes up.
    std::function<void(QWindow& window)> startMove;
    // Maximises the window, or gives it back its size when it is maximised.
    std::function<void(QWidget& window)> toggleZoom;
  };

  explicit WindowDragHandle(QWidget* parent = nullptr);

  void setWindowActions(WindowActions actions) { actions_ = std::move(actions); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  WindowActions actions_;
  bool pressed_ = false;
  QPoint pressedAt_;
};

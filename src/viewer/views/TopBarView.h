#pragma once

#include "base/Clock.h"

#include <QWidget>

class AppState;
class TopBarTabsView;
class WindowDragHandle;

// The bar across the top of the main window, the first row of its content: the tab strip after
// a 10-point inset, on the bar colour, with a hairline along its bottom edge. Its empty
// background moves and maximises the window, as a title bar does; the window's own decorations
// keep the close, minimise and maximise buttons. Main thread only.
class TopBarView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 38;
  static constexpr int leadingInset = 10;
  static constexpr double dividerOpacity = 0.7;

  explicit TopBarView(AppState& state, Clock& clock = Clock::shared(), QWidget* parent = nullptr);

  TopBarTabsView* tabs() const { return tabs_; }
  WindowDragHandle* dragHandle() const { return dragHandle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowDragHandle* dragHandle_ = nullptr;
  TopBarTabsView* tabs_ = nullptr;
};

#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class AppState;
class LocalDefinitionPopoverView;
class QWidget;

// Shows at most one definition popover, floating over the window's content next to the
// selection it defines, inside the document's visible part; a second one replaces the first. It
// hides while the application is inactive and comes back with it. Besides its own buttons, Escape,
// a press elsewhere, an overlay coming over it (the popover layer) and the page moving close it.
// Main thread only.
class LocalDefinitionPopoverManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int gap = 8;

  // Made on first use and kept for the life of the process.
  static LocalDefinitionPopoverManager& shared();

  // Takes `view`, reparents it into the window holding `within` and places it next to
  // `screenRect`, the selection in screen coordinates.
  void show(LocalDefinitionPopoverView* view, QRect screenRect, QWidget* within);
  void close();

  LocalDefinitionPopoverView* panel() const { return panel_; }

  // The popover's top-left corner in the window, inside `area` (the document's visible part):
  // centred over the selection, `gap` above it, or below it when there is no room above.
  static QPoint panelOrigin(QRect windowSelection, QRect area, QSize panelSize);

  void applyApplicationState(Qt::ApplicationState state);

 private:
  LocalDefinitionPopoverManager();

  QPointer<LocalDefinitionPopoverView> panel_;
};

// The application state's definition popovers shown over `window` through the shared manager.
void installLocalDefinitionPopover(AppState& state, QWidget* window);

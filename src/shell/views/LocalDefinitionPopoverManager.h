#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class LocalDefinitionPopoverView;
class QWidget;

// Shows at most one definition popover, floating over the window's content next to the
// selection it defines; a second one replaces the first. It hides while the application is
// inactive and comes back with it; only its own buttons close it. Main thread only.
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

  // The popover's top-left corner in the window: centred over the selection, `gap` above it, or
  // below it when it would pass the window's top; then kept inside the window. A selection whose
  // centre lies outside the window keeps the position above it, unclamped.
  static QPoint panelOrigin(QRect windowSelection, QSize windowSize, QSize panelSize);

  void applyApplicationState(Qt::ApplicationState state);

 private:
  LocalDefinitionPopoverManager();

  QPointer<LocalDefinitionPopoverView> panel_;
};

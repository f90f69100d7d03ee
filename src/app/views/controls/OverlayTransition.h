#pragma once

#include "app/views/controls/Motion.h"

#include <QObject>
#include <QPointer>

#include <optional>

class ProgressTransition;
class QWidget;
class TransitionEffect;

// How an overlay enters and leaves: any of a fade, a move in from one edge of its parent and a
// scale up from a little smaller about an anchor.
struct TransitionStyle {
  bool fade = false;
  std::optional<Qt::Edge> moveFrom;
  double scaleFrom = 1;
  Qt::Alignment scaleAnchor = Qt::AlignCenter;

  static TransitionStyle fadeAndMoveFrom(Qt::Edge edge) { return {true, edge}; }
  static TransitionStyle fadeAndScale(double from, Qt::Alignment anchor) { return {true, std::nullopt, from, anchor}; }
  static TransitionStyle fadeOnly() { return {true}; }
};

// Moves an overlay widget in or out of its parent. The view keeps its place throughout: a
// graphics effect draws it faded, moved and scaled while the transition runs and is taken off
// when it ends, so a view at rest pays nothing for it. A view on its way out takes no mouse
// events and is deleted when it is gone. Main thread only.
class OverlayTransition : public QObject {
  Q_OBJECT
 public:
  // Shows `view` and brings it in; at once when the motion is instant or its window is not shown yet.
  static void enter(QWidget* view, const TransitionStyle& style, const Motion& motion);
  // Takes `view` out and deletes it; at once when the motion is instant. A view still on its way
  // in turns back from where it is.
  static void leave(QWidget* view, const TransitionStyle& style, const Motion& motion);
  // The transition of `view`, or null when it never moved.
  static OverlayTransition* of(const QWidget* view);
  bool isRunning() const;

  // 0 is out, 1 is in.
  double progress() const;
  bool isLeaving() const { return leaving_; }

 private:
  OverlayTransition(QWidget* view, const TransitionStyle& style);
  void run(double target, const Motion& motion);
  void apply(double progress);

  QPointer<QWidget> view_;
  TransitionStyle style_;
  ProgressTransition* progress_ = nullptr;
  QPointer<TransitionEffect> effect_;
  bool leaving_ = false;
};

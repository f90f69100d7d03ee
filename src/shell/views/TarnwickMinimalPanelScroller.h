#pragma once

#include <QWidget>

// A widget of no size that gives the scroll area it sits in the panel scroller style: when it is
// shown, and once more on the next turn of the event loop (after the panel has finished building).
// Outside any scroll area it does nothing.
class TarnwickMinimalPanelScroller : public QWidget {
  Q_OBJECT
 public:
  explicit TarnwickMinimalPanelScroller(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

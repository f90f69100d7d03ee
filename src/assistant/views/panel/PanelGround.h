#pragma once

#include "app/views/controls/PlainContentButton.h"

#include <QWidget>

// The ground a piece of the study panel lies on: the fill and outline of a plain content button's
// look, resolved when drawn, so it follows the appearance; it takes no clicks of its own.
class PanelGround : public QWidget {
  Q_OBJECT
 public:
  using Look = PlainContentButton::Look;

  explicit PanelGround(const Look& look, QWidget* parent = nullptr) : QWidget(parent), look_(look) {}

  const Look& look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};

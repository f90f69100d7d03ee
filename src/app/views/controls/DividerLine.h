#pragma once

#include <QWidget>

// A line one pixel thick in the palette's divider colour (at an opacity), across the width it is
// given (horizontal) or down the height (vertical). Named "divider" for tests.
class DividerLine : public QWidget {
  Q_OBJECT
 public:
  explicit DividerLine(Qt::Orientation orientation = Qt::Horizontal, double opacity = 1, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double opacity_;
};

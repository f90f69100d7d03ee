#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The small indeterminate activity indicator: eight short spokes around a centre, the brightest
// one stepping round while the spinner is shown. `side` is its square's side in pixels.
class ActivitySpinner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spokes = 8;

  ActivitySpinner(double side, const QColor& color, QWidget* parent = nullptr);

  QColor color() const { return color_; }
  bool isSpinning() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double side_;
  QColor color_;
  int step_ = 0;
  QTimer* timer_ = nullptr;
};

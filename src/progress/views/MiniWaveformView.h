#pragma once

#include "base/Clock.h"

#include <QList>
#include <QWidget>

#include <memory>

// Three small accent bars that swing while something is busy, redrawn 24 times a second while
// shown. Each bar's height follows the time and its weight in `profile`.
class MiniWaveformView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double barWidth = 2;
  static constexpr double barSpacing = 2;

  MiniWaveformView(QList<double> profile, Clock& clock, QWidget* parent = nullptr);

  // A bar's height at `t` seconds since 2001-01-01: between 2 and 2 + 8 × weight.
  static double barHeight(int index, double weight, double t);
  // The three heights now.
  QList<double> heights() const;

  QSize sizeHint() const override { return {20, 12}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> profile_;
  Clock& clock_;
  std::unique_ptr<Clock::RepeatingTimer> timer_;
};

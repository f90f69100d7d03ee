#include "progress/views/MiniWaveformView.h"

#include "app/style/Palette.h"
#include "base/JsonFields.h"

#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace {
constexpr std::chrono::nanoseconds frameInterval{1'000'000'000 / 24};
}

MiniWaveformView::MiniWaveformView(QList<double> profile, Clock& clock, QWidget* parent)
    : QWidget(parent), profile_(std::move(profile)), clock_(clock) {
  setObjectName(QStringLiteral("miniWaveform"));
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

double MiniWaveformView::barHeight(int index, double weight, double t) {
  return (std::sin(0.7 * index + 4.2 * t) + 1) * 0.5 * 8 * weight + 2;
}

QList<double> MiniWaveformView::heights() const {
  const double t = JsonFields::secondsSinceReferenceDate(clock_.wallNow());
  QList<double> result;
  for (int i = 0; i < 3; ++i) result << barHeight(i, profile_.value(i), t);
  return result;
}

void MiniWaveformView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_ = clock_.startRepeating(frameInterval, this, [this] { update(); });
}

void MiniWaveformView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.reset();
}

void MiniWaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QList<double> bars = heights();
  const double row = 3 * barWidth + 2 * barSpacing;
  double x = (width() - row) / 2;
  for (double height : bars) {
    QPainterPath bar;
    bar.addRoundedRect(QRectF(x, (this->height() - height) / 2, barWidth, height), 1, 1);
    painter.fillPath(bar, Palette::accent());
    x += barWidth + barSpacing;
  }
}

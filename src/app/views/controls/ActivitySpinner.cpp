/*
 * Draws a ring of fading spokes and turns it with a timer that runs only while the widget is
 * shown. Each tick moves step_ on by one and asks for a repaint, and paintEvent works out a
 * spoke's opacity from how far it lies behind step_.
 */
#include "app/views/controls/ActivitySpinner.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

ActivitySpinner::ActivitySpinner(double side, const QColor& color, QWidget* parent)
    : QWidget(parent), side_(side), color_(color) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int pixels = int(std::ceil(side_));
  setFixedSize(pixels, pixels);
  timer_ = new QTimer(this);
  // Integer division gives 1000 / 8 = 125 ms a step, so a full turn takes about a second.
  timer_->setInterval(1000 / spokes);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % spokes;
    update();
  });
}

bool ActivitySpinner::isSpinning() const { return timer_->isActive(); }

QSize ActivitySpinner::sizeHint() const { return size(); }

void ActivitySpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const double radius = side_ / 2;
  QPen pen(color_, std::max(1.0, side_ / 9), Qt::SolidLine, Qt::RoundCap);
  for (int i = 0; i < spokes; ++i) {
    // The spoke at the current step is opaque; those behind it fade out.
    const int age = (step_ - i + spokes) % spokes;
    QColor shade = color_;
    // Opacity falls evenly from 1.0 at age 0 to 0.2 at age 7. With step_ at 2, spoke 1 has age 1
    // and gets about 0.89, while spoke 3 has age 7 and is the faintest.
    shade.setAlphaF(float(color_.alphaF() * (1.0 - 0.8 * age / double(spokes - 1))));
    pen.setColor(shade);
    painter.setPen(pen);
    const double angle = 2 * M_PI * i / spokes;
    // Angle 0 points up, as y grows downwards, and the spokes run clockwise from there.
    const QPointF direction(std::sin(angle), -std::cos(angle));
    painter.drawLine(direction * radius * 0.45, direction * radius * 0.9);
  }
}

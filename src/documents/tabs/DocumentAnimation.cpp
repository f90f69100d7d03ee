#include "documents/tabs/DocumentAnimation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

QEasingCurve EaseOutAnimation::easingCurve() const {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

double EaseOutAnimation::progress(double fraction) const {
  return easingCurve().valueForProgress(std::clamp(fraction, 0.0, 1.0));
}

namespace {
// Tolerance of the settled position.
constexpr double settledWithin = 0.001;
}  // namespace

double SpringAnimation::progress(double seconds) const {
  if (seconds <= 0) return 0;
  if (response <= 0) return 1;
  const double natural = 2 * std::numbers::pi / response;
  const double zeta = std::max(dampingFraction, 0.0);
  if (zeta >= 1) {
    // Critically damped (heavier damping is treated the same: no overshoot either way).
    return 1 - std::exp(-natural * seconds) * (1 + natural * seconds);
  }
  const double damped = natural * std::sqrt(1 - zeta * zeta);
  const double decay = std::exp(-zeta * natural * seconds);
  return 1 - decay * (std::cos(damped * seconds) + zeta * natural / damped * std::sin(damped * seconds));
}

std::chrono::milliseconds SpringAnimation::settleDuration() const {
  if (response <= 0) return std::chrono::milliseconds(0);
  const double natural = 2 * std::numbers::pi / response;
  const double zeta = std::max(dampingFraction, 0.0);
  double seconds = 0;
  if (zeta >= 1) {
    // (1 + ωt)·e^(−ωt) falls below the tolerance; stepped, as it has no closed form.
    while ((1 + natural * seconds) * std::exp(-natural * seconds) > settledWithin) seconds += 0.001;
  } else if (zeta > 0) {
    // The envelope of the oscillation, √(1 + (ζω/ω_d)²)·e^(−ζωt), bounds the distance from 1.
    const double damped = natural * std::sqrt(1 - zeta * zeta);
    const double amplitude = std::sqrt(1 + std::pow(zeta * natural / damped, 2));
    seconds = std::log(amplitude / settledWithin) / (zeta * natural);
  } else {
    return std::chrono::milliseconds::max();
  }
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

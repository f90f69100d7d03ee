#include "app/views/controls/Motion.h"

#include "platform/desktop/ReduceMotion.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {
// The standard ease-in-out timing curve (control points 0.42, 0, 0.58, 1).
const QEasingCurve& easeInOutCurve() {
  static const QEasingCurve curve = [] {
    QEasingCurve bezier(QEasingCurve::BezierSpline);
    bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return bezier;
  }();
  return curve;
}

// A unit spring released at rest from 0 towards 1.
double springPosition(double seconds, double response, double damping) {
  const double omega = 2 * std::numbers::pi / response;
  if (damping < 1) {
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double envelope = std::exp(-damping * omega * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
  }
  if (damping == 1) return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
  const double root = std::sqrt(damping * damping - 1);
  const double fast = -omega * (damping + root);
  const double slow = -omega * (damping - root);
  return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

// The spring is at rest once it stays within a thousandth of its target; nobody sees less.
constexpr double restTolerance = 0.001;
constexpr int longestSpringMs = 10'000;

// The most the spring can be away from its target from `seconds` on: its envelope times the
// largest swing for a light damping; otherwise the distance itself, which only shrinks.
double springDistanceBound(double seconds, double response, double damping) {
  const double omega = 2 * std::numbers::pi / response;
  if (damping < 1) {
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double ratio = damping * omega / damped;
    return std::exp(-damping * omega * seconds) * std::sqrt(1 + ratio * ratio);
  }
  return std::abs(1 - springPosition(seconds, response, damping));
}

// The first millisecond from which the spring stays at rest (after its last one away from it).
// The scan ends where the bound says no later millisecond can be away: views make their motions
// on every update, and ten thousand steps each time held the first drawing of the window up.
int springRestMs(double response, double damping) {
  thread_local std::map<std::pair<double, double>, int> known;
  const auto key = std::pair(response, damping);
  if (const auto found = known.find(key); found != known.end()) return found->second;
  int rest = 0;
  for (int ms = 1; ms <= longestSpringMs; ++ms) {
    const double seconds = ms / 1000.0;
    if (std::abs(1 - springPosition(seconds, response, damping)) > restTolerance) {
      rest = ms + 1;
    } else if (springDistanceBound(seconds, response, damping) <= restTolerance) {
      break;
    }
  }
  rest = std::min(rest, longestSpringMs);
  known.emplace(key, rest);
  return rest;
}
}  // namespace

Motion Motion::easeInOut(std::chrono::milliseconds duration) {
  Motion motion;
  motion.kind_ = Kind::easeInOut;
  motion.totalMs_ = int(std::max<std::chrono::milliseconds::rep>(duration.count(), 0));
  return motion;
}

Motion Motion::spring(double responseSeconds, double dampingFraction) {
  Motion motion;
  if (!(responseSeconds > 0) || !(dampingFraction > 0)) return motion;
  motion.kind_ = Kind::spring;
  motion.response_ = responseSeconds;
  motion.damping_ = dampingFraction;
  motion.totalMs_ = springRestMs(responseSeconds, dampingFraction);
  return motion;
}

Motion Motion::unlessMotionReduced() const { return ReduceMotion::enabled() ? none() : *this; }

double Motion::progressAt(double elapsedMs) const {
  if (isInstant() || elapsedMs >= totalMs_) return 1;
  if (elapsedMs <= 0) return 0;
  if (kind_ == Kind::easeInOut) return easeInOutCurve().valueForProgress(elapsedMs / totalMs_);
  return springPosition(elapsedMs / 1000.0, response_, damping_);
}

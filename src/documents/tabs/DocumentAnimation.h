#pragma once

#include <QEasingCurve>

#include <chrono>

// An ease-out over a fixed time: quick at first, settling gently (the cubic Bézier
// (0, 0) (0.58, 1) (1, 1)).
struct EaseOutAnimation {
  std::chrono::milliseconds duration;

  QEasingCurve easingCurve() const;
  // Progress 0…1 at the fraction 0…1 of the duration.
  double progress(double fraction) const;
};

// A damped spring that moves from 0 to 1. `response` is the period of the undamped spring in
// seconds; a damping fraction of 1 settles without overshoot, smaller ones overshoot a little.
struct SpringAnimation {
  double response;
  double dampingFraction;
  double blendDuration;  // seconds over which a retargeted spring blends into the new one

  // The position `seconds` after the start; 0 at the start, tending to 1.
  double progress(double seconds) const;
  // How long until the position stays within 0.001 of 1.
  std::chrono::milliseconds settleDuration() const;
};

// The small animations the views share: the tab and toggle transitions of the reading views
// and the settings' choice pickers and toggles.
namespace DocumentAnimation {
using namespace std::chrono_literals;

inline constexpr EaseOutAnimation quickEaseOut{80ms};
// The settings' choice picker.
inline constexpr EaseOutAnimation selectionEaseOut{150ms};
// The settings' toggle.
inline constexpr SpringAnimation toggleSpring{0.28, 0.94, 0.0};
}  // namespace DocumentAnimation

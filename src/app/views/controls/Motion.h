#pragma once

#include <chrono>

// How a view moves between two states: an ease-in-out curve over a fixed time, a damped spring
// that settles on its own, or no motion at all. Progress runs from 0 (where the view starts) to
// 1 (where it ends); a lightly damped spring passes 1 a little before it settles.
class Motion {
 public:
  static Motion none() { return Motion(); }
  static Motion easeInOut(std::chrono::milliseconds duration);
  // `response` is the time of one undamped swing; `dampingFraction` 1 is critical damping.
  static Motion spring(double responseSeconds, double dampingFraction);
  // This motion, or none while the desktop asks for reduced motion.
  Motion unlessMotionReduced() const;

  bool isInstant() const { return kind_ == Kind::none || totalMs_ <= 0; }
  // How long the motion runs before it is at rest.
  int totalMs() const { return isInstant() ? 0 : totalMs_; }
  double progressAt(double elapsedMs) const;

 private:
  enum class Kind { none, easeInOut, spring };
  Motion() = default;

  Kind kind_ = Kind::none;
  int totalMs_ = 0;
  double response_ = 0;
  double damping_ = 0;
};

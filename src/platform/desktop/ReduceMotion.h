#pragma once

#include <QVariant>

#include <optional>

// Whether the desktop asks for reduced motion. Qt has no such setting, so GNOME's
// "enable-animations" is read once per process through the desktop's settings portal: animations
// off means reduce motion, and no answer means false. TARNWICK_REDUCE_MOTION set to 1 forces it on
// and set to 0 forces it off, so tests do not depend on the desktop they run on. Main thread.
namespace ReduceMotion {
bool enabled();

// The boolean a settings portal reply carries (the older Read wraps it in a second variant);
// nothing when the reply holds no boolean.
std::optional<bool> animationsEnabledFrom(const QVariant& reply);
}  // namespace ReduceMotion

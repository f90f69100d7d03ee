#pragma once

#include "base/Clock.h"

#include <chrono>
#include <optional>

class DocumentController;
class StatusStore;
struct DocumentRuntime;

// Key actions that both the default key map and the fallback key handling run, written once.
namespace KeyActions {

// Keyboard glides in points per press (positive toward the start), and the share of the visible
// height that Space pages.
inline constexpr double lineStep = 50;
inline constexpr double largeStep = 100;
inline constexpr double pageFraction = 0.8;

// A second "g" strictly sooner than this after the first jumps to the top.
inline constexpr std::chrono::milliseconds doubleGWindow{500};

// One "g" at `now` against the pending first press: true when it completes a pair (the pending
// press is then cleared); otherwise it becomes the pending first press, also when the earlier one
// was too long ago.
bool completesDoubleG(std::optional<Clock::TimePoint>& lastGAt, Clock::TimePoint now);

// Closes the active tab (nothing without one) and toasts what the close posted, its confirmation
// or its refusal, or "Tab closed" when it posted nothing.
void closeActiveTab(DocumentController& controller, const DocumentRuntime& runtime, StatusStore& status);

}  // namespace KeyActions

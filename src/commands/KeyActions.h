#pragma once

#include "base/Clock.h"

#include <chrono>
#include <optional>

class DocumentController;
class StatusStore;
struct DocumentRuntime;

// Key actions that both the default key map and the fallback key handling run, written once.
namespace KeyActions {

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

/*
 * Pairs two presses within a time window, keeping the pending one in the caller's optional, and
 * closes a tab with a toast.
 */
#include "commands/KeyActions.h"

#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"

namespace KeyActions {

bool completesDoubleG(std::optional<Clock::TimePoint>& lastGAt, Clock::TimePoint now) {
  if (lastGAt && now - *lastGAt < doubleGWindow) {
    lastGAt.reset();
    return true;
  }
  lastGAt = now;
  return false;
}

void closeActiveTab(DocumentController& controller, const DocumentRuntime& runtime, StatusStore& status) {
  // Taken before the close, so that what the close posts can be told from an older event.
  const std::optional<StatusEvent> before = status.latestEvent();
  controller.closeActiveTab(runtime);
  status.toastLatestEvent(before ? std::optional(before->id) : std::nullopt, QStringLiteral("Tab closed"));
}

}  // namespace KeyActions

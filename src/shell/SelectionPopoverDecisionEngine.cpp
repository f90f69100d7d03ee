/*
 * Answers show for text; a blank selection first uses up a suppressed dismissal, and only without
 * one hides a visible popover, once.
 */
#include "shell/SelectionPopoverDecisionEngine.h"

SelectionPopoverDecision SelectionPopoverDecisionEngine::evaluate(const QString& selectedText) {
  if (!selectedText.trimmed().isEmpty()) {
    isVisible = true;
    return SelectionPopoverDecision::show;
  }
  if (suppressedDismissCount > 0) {
    --suppressedDismissCount;
    return SelectionPopoverDecision::keep;
  }
  if (isVisible) {
    isVisible = false;
    return SelectionPopoverDecision::hide;
  }
  return SelectionPopoverDecision::keep;
}

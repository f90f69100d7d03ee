#pragma once

#include <QString>

enum class SelectionPopoverDecision { show, hide, keep };

// Decides what a new selection text does to the selection popover. A button of the popover ends
// the selection's use, and the selection then often collapses to nothing: each action counts
// one blank selection in advance that must not read as the reader dismissing the popover.
class SelectionPopoverDecisionEngine {
 public:
  // The popover is shown or a show is pending.
  bool isVisible = false;
  // Future blank selections that change nothing.
  int suppressedDismissCount = 0;

  SelectionPopoverDecision evaluate(const QString& selectedText);
};

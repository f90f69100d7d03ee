#pragma once

#include <functional>

struct WorkspaceTabsContext;

// How launch reaches the saved workspace: forgetting a restore in progress, then reopening the
// saved workspace folder and the saved tabs. The workspace code supplies the real one; until then
// the application state holds one that restores nothing.
class WorkspaceRestorer {
 public:
  virtual ~WorkspaceRestorer() = default;

  // Drops any restore under way; `then` runs when that is done.
  virtual void resetRestoreState(const WorkspaceTabsContext& context, std::function<void()> then) {
    (void)context;
    if (then) then();
  }
  virtual void restoreWorkspaceRoot(const WorkspaceTabsContext& context) { (void)context; }
  virtual void restoreWorkspaceTabs(const WorkspaceTabsContext& context) { (void)context; }
};

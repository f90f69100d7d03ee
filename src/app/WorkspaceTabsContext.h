#pragma once

#include "app/DocumentRuntime.h"

#include <functional>

class DocumentController;
class DocumentStore;

// What the workspace code works with when it saves or restores the open tabs. Built afresh for
// every call (AppState::workspaceTabsContext()).
struct WorkspaceTabsContext {
  DocumentStore* documents = nullptr;
  DocumentController* documentController = nullptr;
  // A fresh DocumentRuntime; once the application state is gone, the inert bundle made of the
  // stores this context was built with.
  std::function<DocumentRuntime()> documentRuntime;
  // Sets AppState::workspaceRestoreInProgress; does nothing once the application state is gone.
  std::function<void(bool)> setWorkspaceRestoreInProgress;
};

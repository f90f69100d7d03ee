#pragma once

#include "documents/tabs/DocumentRuntime.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QPointer>

#include <functional>

class DocumentController;
class DocumentStore;

// What the workspace code works with when it opens a folder or saves and restores the open
// tabs. Built afresh for every call (AppState::workspaceTabsContext(), or by the coordinator from
// a DocumentRuntime). Its pointers read as null once their objects are destroyed, as a
// DocumentRuntime's do.
struct WorkspaceTabsContext {
  QPointer<DocumentStore> documents;
  QPointer<WorkspaceStore> workspaceStore;
  QPointer<DocumentController> documentController;
  // A fresh DocumentRuntime; once the application state is gone, an empty one (null pointers,
  // callbacks that do nothing), with which every controller operation does nothing.
  std::function<DocumentRuntime()> documentRuntime = [] { return DocumentRuntime{}; };
  // Sets AppState::workspaceRestoreInProgress; does nothing once the application state is gone.
  std::function<void(bool)> setWorkspaceRestoreInProgress = [](bool) {};
};

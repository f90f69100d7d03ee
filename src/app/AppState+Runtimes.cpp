#include "app/AppState.h"

#include "app/DocumentRuntime.h"
#include "app/WeakCallback.h"
#include "app/WorkspaceTabsContext.h"
#include "viewer/ViewerDocumentViewport.h"

// Every builder reads the members it names now and gives each callback its own weak hold on the
// application state, so no bundle keeps the state alive and none is cached.

namespace {
// A DocumentRuntime's stores, with callbacks that do nothing.
DocumentRuntime documentStores(const AppState& state) {
  DocumentRuntime runtime;
  runtime.documents = state.documents.get();
  runtime.quiz = state.quiz.get();
  runtime.ui = state.ui.get();
  runtime.status = state.statusStore.get();
  runtime.settings = state.settings.get();
  runtime.database = &state.database();
  runtime.viewport = state.documentViewport.get();
  return runtime;
}
}  // namespace

DocumentRuntime AppState::documentRuntime() {
  DocumentRuntime runtime = documentStores(*this);
  runtime.saveWorkspaceTabs = weakCallback<void()>(*this, [](AppState& state) { state.saveWorkspaceTabs(false); });
  runtime.openTarget = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& target) { state.openTarget(target); });
  return runtime;
}

WorkspaceTabsContext AppState::workspaceTabsContext() {
  // Once the state is gone the provider answers the stores read now, with callbacks that do nothing.
  WorkspaceTabsContext context;
  context.documents = documents.get();
  context.documentController = documentController.get();
  context.documentRuntime = weakCallback<DocumentRuntime()>(
      *this, [](AppState& state) { return state.documentRuntime(); }, documentStores(*this));
  context.setWorkspaceRestoreInProgress =
      weakCallback<void(bool)>(*this, [](AppState& state, bool value) { state.setWorkspaceRestoreInProgress(value); });
  return context;
}

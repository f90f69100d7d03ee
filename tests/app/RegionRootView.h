#pragma once

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>

#include <memory>

// The root window over one PDF view, as the region tools meet it in the application: the view is
// the document stack and the viewer's PDF view, a finished drag goes to the application state, and
// one tab is open; the live store shows the recording pill. The caller keeps the slots alive as long
// as the view.
inline std::unique_ptr<RootView> makeRegionRootView(AppState& state, ViewSlots& viewSlots, PdfView* view, QSize size) {
  RootViewEnvironment environment;
  environment.ui = state.ui.get();
  environment.documents = state.documents.get();
  environment.status = state.statusStore.get();
  environment.settings = state.settings.get();
  environment.viewSlots = &viewSlots;
  environment.documentStack = view;
  environment.activityActions.ui = state.ui.get();
  environment.activityActions.status = state.statusStore.get();
  environment.live = state.liveMode.get();
  QPointer<AppState> weak(&state);
  environment.completeVisualRegionSelection = [weak](const VisualRegionSelection& selection) {
    if (weak) weak->completeVisualRegionSelection(selection);
  };
  auto root = std::make_unique<RootView>(environment);
  root->resize(size);
  root->show();
  state.documents->setTabs({DocumentTabState{}});
  DocumentViewportController::shared().setPdfView(view);
  return root;
}

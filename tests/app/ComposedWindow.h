#pragma once

#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/MainWindow.h"
#include "app/views/RootViewSlots.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentStackView.h"

#include <QMenu>

#include <memory>

// The window as the application composes it over a state: the document stack with its real hosts
// inside the root view with the registered slots, and the menus. Shown at 1200 by 800.
struct ComposedWindow {
  explicit ComposedWindow(AppState& state) {
    registerRootViews(viewSlots, state);
    window = std::make_unique<MainWindow>(*state.statusStore);
    DocumentHostEnvironment hosts;
    hosts.viewport = &DocumentViewportController::shared();
    hosts.documents = state.documents.get();
    stack = new DocumentStackView(*state.documents, *state.ui, hosts, window.get());
    RootViewEnvironment environment;
    environment.ui = state.ui.get();
    environment.documents = state.documents.get();
    environment.status = state.statusStore.get();
    environment.settings = state.settings.get();
    environment.viewSlots = &viewSlots;
    environment.documentStack = stack;
    environment.activityActions.ui = state.ui.get();
    environment.activityActions.status = state.statusStore.get();
    root = new RootView(environment, window.get());
    window->setDocumentView(root);
    menus = std::make_unique<AppMenuCommands>(
        std::make_unique<AppStateMenuTarget>(state, &DocumentViewportController::shared()), *window->menuBar());
    window->resize(1200, 800);
    window->show();
  }
  ~ComposedWindow() {
    menus.reset();
    window.reset();
  }

  // The entry of that title in the named menu, or null.
  QAction* menuEntry(const QString& menuTitle, const QString& entry) const {
    if (QMenu* menu = menus->menu(menuTitle)) {
      for (QAction* action : menu->actions()) {
        if (action->text() == entry) return action;
      }
    }
    return nullptr;
  }

  ViewSlots viewSlots;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<AppMenuCommands> menus;
  DocumentStackView* stack = nullptr;
  RootView* root = nullptr;
};

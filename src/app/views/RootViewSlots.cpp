#include "app/views/RootViewSlots.h"

#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/StatusHistoryView.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/views/SidebarPanelView.h"
#include "shell/views/ViewSlots.h"
#include "viewer/views/DocumentMapView.h"
#include "viewer/views/FindBar.h"
#include "viewer/views/OutlineView.h"

#include <QPointer>

namespace {
FindBarEnvironment findBarEnvironment(AppState& state) {
  return {state.uiController.get(), state.ui.get(), state.statusStore.get(), nullptr};
}
}  // namespace

void registerRootViews(ViewSlots& viewSlots, AppState& state) {
  UIStore* ui = state.ui.get();
  StatusStore* status = state.statusStore.get();
  const ViewSlots* registry = &viewSlots;
  viewSlots.set(ViewSlot::documentMap,
                [ui, registry](QWidget* parent) { return new DocumentMapView(*ui, *registry, parent); });
  viewSlots.set(ViewSlot::statusHistory,
                [ui, status](QWidget* parent) { return new StatusHistoryView(*ui, *status, parent); });

  // The document sidebar and the floating find bar; their actions reach the state weakly.
  const QPointer<AppState> weak(&state);
  viewSlots.set(ViewSlot::findOverlay, [weak](QWidget* parent) -> QWidget* {
    return weak ? new FindOverlayBar(findBarEnvironment(*weak), parent) : nullptr;
  });
  viewSlots.set(ViewSlot::sidebarContent, [weak, registry](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    SidebarPanelEnvironment environment;
    environment.ui = weak->ui.get();
    environment.status = weak->statusStore.get();
    environment.controller = weak->uiController.get();
    environment.documents = weak->documents.get();
    environment.viewSlots = registry;
    environment.makeFindBar = [weak](QWidget* parent) -> QWidget* {
      return weak ? new FindBar(findBarEnvironment(*weak), *weak->documents, parent) : nullptr;
    };
    environment.makeOutline = [weak](QWidget* parent) -> QWidget* {
      if (!weak) return nullptr;
      return new OutlineView(
          *weak->documents, *weak->ui,
          [weak](int page) {
            if (weak) weak->goToPage(page);
          },
          parent);
    };
    environment.openSearchResult = [weak](const DocumentSearchResult& result) {
      if (weak) weak->openSearchResult(result);
    };
    return new SidebarPanelView(std::move(environment), parent);
  });
}

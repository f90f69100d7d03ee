#include "app/views/RootViewSlots.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/StatusHistoryView.h"
#include "shell/views/ViewSlots.h"
#include "viewer/views/DocumentMapView.h"

void registerRootViews(ViewSlots& viewSlots, AppState& state) {
  UIStore* ui = state.ui.get();
  StatusStore* status = state.statusStore.get();
  const ViewSlots* registry = &viewSlots;
  viewSlots.set(ViewSlot::documentMap,
                [ui, registry](QWidget* parent) { return new DocumentMapView(*ui, *registry, parent); });
  viewSlots.set(ViewSlot::statusHistory,
                [ui, status](QWidget* parent) { return new StatusHistoryView(*ui, *status, parent); });
}

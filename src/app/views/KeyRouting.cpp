#include "app/views/KeyRouting.h"

#include "app/AppState.h"
#include "commands/KeymapRegistry.h"
#include "commands/views/ReturnFocusKeeper.h"
#include "commands/views/TextInputFocus.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "shell/views/PopoverLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void setUpKeyRouting(AppState& state) {
  TextInputFocus::install(*state.keymap);
  ReturnFocusKeeper::install();
  state.setFocusDeliveryTest([](const QObject* watched) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget) return false;
    // Without a focused widget a key goes to the active window itself.
    const QWidget* focus = QApplication::focusWidget();
    return focus ? widget == focus : widget->isWindow();
  });
  state.setFocusKeyTest([](const QKeyEvent& event) {
    return qobject_cast<const NativeCSVGridCanvas*>(QApplication::focusWidget()) &&
           NativeCSVGridCanvas::takesKey(event);
  });
  // Escape closes the popover on top before anything under it.
  state.setPopoverHooks({[] { return PopoverLayer::shared().hasOpen(); }, [] { PopoverLayer::shared().closeTop(); }});
  state.setKeyFocusClearer([] {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  });
}

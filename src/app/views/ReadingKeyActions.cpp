#include "app/views/ReadingKeyActions.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"

#include <QPointer>

ReadingKeyFilter::Actions readingKeyActions(AppState& state, DocumentViewportController& viewport) {
  const QPointer<AppState> weak(&state);
  ReadingKeyFilter::Actions keys;
  keys.viewport = &viewport;
  keys.refreshViewportStatus = [weak] {
    if (weak) weak->refreshViewportStatus();
  };
  keys.selectNextTab = [weak] {
    if (weak) weak->documentController->selectNextTab(weak->documentRuntime());
  };
  keys.selectPreviousTab = [weak] {
    if (weak) weak->documentController->selectPreviousTab(weak->documentRuntime());
  };
  keys.noteKeyDown = [weak] {
    if (weak) weak->noteKeyDownForSurfaces();
  };
  keys.dismissLatestSurface = [weak] { return weak && weak->dismissLatestSurface(); };
  keys.scopedKeys = [weak](const QKeyEvent& event) {
    return weak && weak->keymap->handle(KeyEvent::fromQKeyEvent(event));
  };
  keys.toggleAutoScroll = [weak] {
    if (weak) weak->toggleAutoScroll();
  };
  keys.autoScrollShown = [weak] { return weak && weak->ui->activeModal() == ActiveModal::autoScroll; };
  // The reading keys sit below every scope of the key map.
  keys.readingKeysBlocked = [weak] { return weak && weak->keymap->blocksScopesBelow(0); };
  keys.adjustAutoScrollSpeed = [weak](int steps) {
    if (weak) weak->adjustAutoScrollSpeed(steps);
  };
  keys.toggleAutoScrollPlayback = [weak] {
    if (weak) weak->toggleAutoScrollPlayback();
  };
  return keys;
}

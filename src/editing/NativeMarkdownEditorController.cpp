/*
 * Keeps track of the current Markdown editor and passes sync requests on to its coordinator.
 * setEditor() also relays that coordinator's pendingChanged as changed, so a listener can stay
 * connected here while editors come and go.
 */
#include "editing/NativeMarkdownEditorController.h"

NativeMarkdownEditorController& NativeMarkdownEditorController::shared() {
  static NativeMarkdownEditorController* const instance = new NativeMarkdownEditorController;
  return *instance;
}

void NativeMarkdownEditorController::setEditor(QObject* textView, NativeMarkdownEditorCoordinator* coordinator) {
  // Otherwise a replaced coordinator that is still alive would go on triggering changed().
  disconnect(pendingConnection_);
  textView_ = textView;
  coordinator_ = coordinator;
  if (coordinator) {
    pendingConnection_ = connect(coordinator, &NativeMarkdownEditorCoordinator::pendingChanged, this,
                                 &NativeMarkdownEditorController::changed);
  }
  emit changed();
}

void NativeMarkdownEditorController::clear(const NativeMarkdownEditorCoordinator* coordinator) {
  // An editor that ends after a newer one registered must leave the newer one in place.
  if (coordinator_ != coordinator) return;
  setEditor(nullptr, nullptr);
}

void NativeMarkdownEditorController::flushPendingSync() {
  if (coordinator_) coordinator_->flushPendingSync();
}

void NativeMarkdownEditorController::discardPendingSync() {
  if (coordinator_) coordinator_->discardPendingSync();
}

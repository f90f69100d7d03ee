#pragma once

#include "editing/NativeMarkdownEditorCoordinator.h"

#include <QObject>
#include <QPointer>

// The handle through which the editor chrome and the application state reach the Markdown
// editor made last: its text view and its coordinator, both held weakly. Only that editor's end
// clears it. Main thread only.
class NativeMarkdownEditorController : public QObject {
  Q_OBJECT
 public:
  static NativeMarkdownEditorController& shared();

  QObject* textView() const { return textView_.data(); }
  NativeMarkdownEditorCoordinator* coordinator() const { return coordinator_.data(); }
  void setEditor(QObject* textView, NativeMarkdownEditorCoordinator* coordinator);
  // Clears both when the coordinator is the one held.
  void clear(const NativeMarkdownEditorCoordinator* coordinator);

  // The held editor's pending copy: false, or nothing done, without an editor.
  bool hasPendingLocalChanges() const { return coordinator_ && coordinator_->hasPendingLocalChanges(); }
  void flushPendingSync();
  void discardPendingSync();

 signals:
  // The editor held, or its pending state, changed.
  void changed();

 private:
  NativeMarkdownEditorController() = default;

  QPointer<QObject> textView_;
  QPointer<NativeMarkdownEditorCoordinator> coordinator_;
  QMetaObject::Connection pendingConnection_;
};

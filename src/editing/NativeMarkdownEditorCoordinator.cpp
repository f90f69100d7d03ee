/*
 * Delays the copying of editor text into the session until typing pauses. Each change marks the
 * text pending and schedules a numbered copy; a flush, timed or requested, does the copying, and a
 * discard drops it.
 */
#include "editing/NativeMarkdownEditorCoordinator.h"

#include "base/Clock.h"
#include "editing/DocumentEditingSession.h"

#include <QTextDocument>

NativeMarkdownEditorCoordinator::NativeMarkdownEditorCoordinator(std::shared_ptr<DocumentEditingSession> session,
                                                                 QObject* parent)
    : QObject(parent), session_(std::move(session)) {
  // The session holds this callback, so it gets a weak pointer and not a bare this.
  const QPointer<NativeMarkdownEditorCoordinator> self(this);
  session_->setPendingEditsFlush(this, [self] {
    if (self) self->flushPendingSync();
  });
}

NativeMarkdownEditorCoordinator::~NativeMarkdownEditorCoordinator() { session_->clearPendingEditsFlush(this); }

void NativeMarkdownEditorCoordinator::scheduleSync() {
  setPending(true);
  const quint64 number = ++lastSync_;
  pendingSync_ = number;
  // Earlier callbacks are not cancelled, only outnumbered. With changes at 0 and 100 ms, copy 1
  // fires at 350 ms, finds 2 current and does nothing; copy 2 runs at 450 ms.
  Clock::shared().schedule(syncDelay, this, [this, number] {
    if (pendingSync_ == number) flushPendingSync();
  });
}

void NativeMarkdownEditorCoordinator::flushPendingSync() {
  pendingSync_ = 0;
  // Without the editor's text there is nothing to copy, and the change stays pending.
  if (!hasPendingLocalChanges_ || !textDocument_) return;
  QString text = textDocument_->toRawText();
  // toRawText() separates paragraphs with U+2029, while the session gets newlines.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // The flag goes first: the session's change reaches the editor, which must find it clean.
  setPending(false);
  session_->setText(text);
}

void NativeMarkdownEditorCoordinator::discardPendingSync() {
  pendingSync_ = 0;
  setPending(false);
}

void NativeMarkdownEditorCoordinator::setPending(bool pending) {
  if (hasPendingLocalChanges_ == pending) return;
  hasPendingLocalChanges_ = pending;
  emit pendingChanged();
}

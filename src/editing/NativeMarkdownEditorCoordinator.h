#pragma once

#include <QObject>
#include <QPointer>
#include <QTextDocument>

#include <chrono>
#include <memory>

class DocumentEditingSession;

// The Markdown editor's copy of its text into the session. The editor's text is the source of
// truth while the user types; the copy is made 0.35 s after the last change (on the clock seam),
// or at once when a save, Done, a dirty check or the editor's end flushes it; a revert discards
// it. While a copy is pending the session's text is older than the editor's. Main thread only.
class NativeMarkdownEditorCoordinator : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds syncDelay{350};

  // Registers itself as the session's pending-edits flush.
  explicit NativeMarkdownEditorCoordinator(std::shared_ptr<DocumentEditingSession> session, QObject* parent = nullptr);
  ~NativeMarkdownEditorCoordinator() override;

  const std::shared_ptr<DocumentEditingSession>& session() const { return session_; }
  // The editor's text, held weakly: once it is gone a flush copies nothing.
  void setTextDocument(QTextDocument* document) { textDocument_ = document; }
  QTextDocument* textDocument() const { return textDocument_.data(); }

  bool hasPendingLocalChanges() const { return hasPendingLocalChanges_; }
  bool hasPendingSync() const { return pendingSync_ != 0; }
  // The editor's text changed: the copy is due syncDelay from now (any earlier one is dropped).
  void scheduleSync();
  // Copies the editor's text into the session now, when there is a pending change.
  void flushPendingSync();
  // Forgets the pending change without copying it.
  void discardPendingSync();

 signals:
  // hasPendingLocalChanges() changed.
  void pendingChanged();

 private:
  void setPending(bool pending);

  std::shared_ptr<DocumentEditingSession> session_;
  QPointer<QTextDocument> textDocument_;
  // The scheduled copy's number; 0 for none. A copy runs only while its number is current.
  quint64 pendingSync_ = 0;
  quint64 lastSync_ = 0;
  bool hasPendingLocalChanges_ = false;
};

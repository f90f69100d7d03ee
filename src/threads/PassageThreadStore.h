#pragma once

#include "base/Store.h"
#include "threads/PassageThreadAnchorPosition.h"
#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The passage threads of the document on screen and the state of the thread interface: which
// threads exist, their comments once read, which one is open, selected, emphasised, pinned or
// waiting for the model, which composer has the keyboard and where the margin marks stand. One
// instance, owned by the application state; the thread controller, the actions and the thread
// views write it. Main thread only.
class PassageThreadStore : public Store {
  Q_OBJECT
 public:
  using CommentsByThread = QHash<QString, QList<PassageThreadComment>>;

  explicit PassageThreadStore(QObject* parent = nullptr) : Store(parent) {}

  // The active threads of currentDocumentId(), oldest createdAt first.
  const QList<PassageThread>& threads() const { return threads_; }
  void setThreads(const QList<PassageThread>& value) { assign(threads_, value); }
  // What the side panel's threads list is searched for.
  const QString& searchQuery() const { return searchQuery_; }
  void setSearchQuery(const QString& value) { assign(searchQuery_, value); }
  // Each thread's comments, oldest first, once read; every stored comment is appended here too.
  const CommentsByThread& commentsByThreadId() const { return commentsByThreadId_; }
  void setCommentsByThreadId(const CommentsByThread& value);
  // One thread's entry of the cache, replaced.
  void setComments(const QString& threadId, const QList<PassageThreadComment>& comments);
  // A comment just stored, added to the end of its thread's cached list in place, so that a
  // note costs the same in a thread of any length.
  void appendComment(const PassageThreadComment& comment);
  // Counts the changes of a thread's cached comments: `changed` moves with every change,
  // `replaced` only when the list was replaced rather than added to. A view that showed the
  // list at a count no older than `replaced` needs only the comments after those it has.
  struct CommentsVersion {
    quint64 changed = 0;
    quint64 replaced = 0;
  };
  CommentsVersion commentsVersion(const QString& threadId) const;
  // Whose threads threads() holds; not announced.
  const std::optional<QString>& currentDocumentId() const { return currentDocumentId_; }
  void setCurrentDocumentId(const std::optional<QString>& value) { currentDocumentId_ = value; }
  // Threads whose card shows expanded in the margin rail.
  const QSet<QString>& expandedThreadIds() const { return expandedThreadIds_; }
  void setExpandedThreadIds(const QSet<QString>& value) { assign(expandedThreadIds_, value); }
  // Threads waiting for a model reply.
  const QSet<QString>& thinkingThreadIds() const { return thinkingThreadIds_; }
  void setThinkingThreadIds(const QSet<QString>& value) { assign(thinkingThreadIds_, value); }
  // A reply request of the thread starts or ends. Requests may overlap: the thread stays in
  // thinkingThreadIds() until the last one has ended.
  void beginThinking(const QString& threadId);
  void endThinking(const QString& threadId);
  // The thread whose mark is drawn emphasised: the open one, or the mark under the pointer.
  const std::optional<QString>& emphasizedThreadId() const { return emphasizedThreadId_; }
  void setEmphasizedThreadId(const std::optional<QString>& value) { assign(emphasizedThreadId_, value); }
  // The open thread; stepping between threads starts from it.
  const std::optional<QString>& selectedThreadId() const { return selectedThreadId_; }
  void setSelectedThreadId(const std::optional<QString>& value) { assign(selectedThreadId_, value); }
  const std::optional<QString>& lastClosedThreadId() const { return lastClosedThreadId_; }
  void setLastClosedThreadId(const std::optional<QString>& value) { assign(lastClosedThreadId_, value); }
  // The thread whose reply composer is to take the keyboard (and clear this).
  const std::optional<QString>& pendingComposerActivation() const { return pendingComposerActivation_; }
  void setPendingComposerActivation(const std::optional<QString>& value) { assign(pendingComposerActivation_, value); }
  // Whether the composer that has the keyboard is empty.
  bool activeComposerEmpty() const { return activeComposerEmpty_; }
  void setActiveComposerEmpty(bool value) { assign(activeComposerEmpty_, value); }
  // Raised by the card to have the open card scrolled to its newest comment.
  int scrollActiveCommentSignal() const { return scrollActiveCommentSignal_; }
  void setScrollActiveCommentSignal(int value) { assign(scrollActiveCommentSignal_, value); }
  // The thread whose composer has the keyboard.
  const std::optional<QString>& activeThreadId() const { return activeThreadId_; }
  void setActiveThreadId(const std::optional<QString>& value) { assign(activeThreadId_, value); }
  // The thread the assistant panel's citations keep open.
  const std::optional<QString>& pinnedThreadId() const { return pinnedThreadId_; }
  void setPinnedThreadId(const std::optional<QString>& value) { assign(pinnedThreadId_, value); }
  // The open thread's mark position, held while the page moves so that its card stays put.
  const QHash<QString, PassageThreadAnchorPosition>& frozenAnchors() const { return frozenAnchors_; }
  void setFrozenAnchors(const QHash<QString, PassageThreadAnchorPosition>& value) { assign(frozenAnchors_, value); }
  // The marks drawn now, as the marks view last published them.
  const QList<PassageThreadAnchorPosition>& visibleAnchors() const { return visibleAnchors_; }
  void setVisibleAnchors(const QList<PassageThreadAnchorPosition>& value) { assign(visibleAnchors_, value); }

  // Empties the store when no document is shown; the composer's emptiness and the scroll signal
  // belong to the views and stay.
  void reset();
  // Holds the thread's visible mark position (the first one listed) in frozenAnchors(); without a
  // visible mark nothing changes.
  void freezeAnchor(const QString& threadId);

 private:
  QList<PassageThread> threads_;
  QString searchQuery_;
  CommentsByThread commentsByThreadId_;
  quint64 commentsCount_ = 0;
  quint64 allCommentsReplaced_ = 0;
  QHash<QString, CommentsVersion> commentsVersions_;
  std::optional<QString> currentDocumentId_;
  QSet<QString> expandedThreadIds_;
  QSet<QString> thinkingThreadIds_;
  // Reply requests running per thread; kept through reset(), so a request still running when the
  // document changed ends its own count and no other.
  QHash<QString, int> runningReplies_;
  std::optional<QString> emphasizedThreadId_;
  std::optional<QString> selectedThreadId_;
  std::optional<QString> lastClosedThreadId_;
  std::optional<QString> pendingComposerActivation_;
  bool activeComposerEmpty_ = true;
  int scrollActiveCommentSignal_ = 0;
  std::optional<QString> activeThreadId_;
  std::optional<QString> pinnedThreadId_;
  QHash<QString, PassageThreadAnchorPosition> frozenAnchors_;
  QList<PassageThreadAnchorPosition> visibleAnchors_;
};

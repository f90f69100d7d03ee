#include "threads/PassageThreadStore.h"

void PassageThreadStore::setComments(const QString& threadId, const QList<PassageThreadComment>& comments) {
  const auto existing = commentsByThreadId_.constFind(threadId);
  if (existing != commentsByThreadId_.cend() && *existing == comments) return;
  commentsByThreadId_.insert(threadId, comments);
  emit changed();
}

void PassageThreadStore::reset() {
  setThreads({});
  setSearchQuery(QString());
  setCommentsByThreadId({});
  setCurrentDocumentId(std::nullopt);
  setExpandedThreadIds({});
  setThinkingThreadIds({});
  setEmphasizedThreadId(std::nullopt);
  setActiveThreadId(std::nullopt);
  setPinnedThreadId(std::nullopt);
  setSelectedThreadId(std::nullopt);
  setLastClosedThreadId(std::nullopt);
  setPendingComposerActivation(std::nullopt);
  setFrozenAnchors({});
  setVisibleAnchors({});
}

void PassageThreadStore::freezeAnchor(const QString& threadId) {
  for (const PassageThreadAnchorPosition& position : visibleAnchors_) {
    if (position.threadId != threadId) continue;
    QHash<QString, PassageThreadAnchorPosition> frozen = frozenAnchors_;
    frozen.insert(threadId, position);
    setFrozenAnchors(frozen);
    return;
  }
}

void PassageThreadStore::beginThinking(const QString& threadId) {
  ++runningReplies_[threadId];
  QSet<QString> thinking = thinkingThreadIds_;
  thinking.insert(threadId);
  setThinkingThreadIds(thinking);
}

void PassageThreadStore::endThinking(const QString& threadId) {
  const auto running = runningReplies_.find(threadId);
  if (running != runningReplies_.end() && --*running > 0) return;
  if (running != runningReplies_.end()) runningReplies_.erase(running);
  QSet<QString> thinking = thinkingThreadIds_;
  thinking.remove(threadId);
  setThinkingThreadIds(thinking);
}

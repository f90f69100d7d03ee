#include "threads/PassageThreadStore.h"

#include <algorithm>

void PassageThreadStore::setCommentsByThreadId(const CommentsByThread& value) {
  if (commentsByThreadId_ == value) return;
  commentsByThreadId_ = value;
  allCommentsReplaced_ = ++commentsCount_;
  commentsVersions_.clear();
  emit changed();
}

void PassageThreadStore::setComments(const QString& threadId, const QList<PassageThreadComment>& comments) {
  const auto existing = commentsByThreadId_.constFind(threadId);
  if (existing != commentsByThreadId_.cend() && *existing == comments) return;
  commentsByThreadId_.insert(threadId, comments);
  ++commentsCount_;
  commentsVersions_.insert(threadId, {commentsCount_, commentsCount_});
  emit changed();
}

void PassageThreadStore::appendComment(const PassageThreadComment& comment) {
  commentsByThreadId_[comment.threadId].append(comment);
  CommentsVersion& version = commentsVersions_[comment.threadId];
  version.changed = ++commentsCount_;
  version.replaced = std::max(version.replaced, allCommentsReplaced_);
  emit changed();
}

PassageThreadStore::CommentsVersion PassageThreadStore::commentsVersion(const QString& threadId) const {
  const auto found = commentsVersions_.constFind(threadId);
  if (found == commentsVersions_.cend()) return {allCommentsReplaced_, allCommentsReplaced_};
  return {found->changed, std::max(found->replaced, allCommentsReplaced_)};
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

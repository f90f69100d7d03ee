#include "threads/PassageThreadController.h"

#include "app/state/UIStore.h"
#include "base/JsonFields.h"
#include "documents/text/BestGroundingSentence.h"
#include "persistence/Database.h"
#include "platform/language/Sentences.h"
#include "threads/PassageThreadStore.h"

#include <QUuid>

#include <algorithm>

namespace {

bool olderThan(const PassageThread& left, const PassageThread& right) { return left.createdAt < right.createdAt; }

bool beforeInReadingOrder(const PassageThread& left, const PassageThread& right) {
  if (left.pageIndex != right.pageIndex) return left.pageIndex < right.pageIndex;
  return olderThan(left, right);
}

}  // namespace

PassageThreadController::PassageThreadController(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void PassageThreadController::sortByCreation(QList<PassageThread>& threads) const {
  std::stable_sort(threads.begin(), threads.end(), olderThan);
}

void PassageThreadController::loadThreads(const QString& documentId, PassageThreadStore& store) const {
  store.setCommentsByThreadId({});
  store.setCurrentDocumentId(documentId);
  store.setThreads(database_ ? database_->passageThreads(documentId, std::nullopt, false) : QList<PassageThread>());
}

QList<PassageThreadComment> PassageThreadController::comments(const QString& threadId,
                                                              PassageThreadStore& store) const {
  const auto cached = store.commentsByThreadId().constFind(threadId);
  if (cached != store.commentsByThreadId().cend()) return *cached;
  if (!database_) return {};
  // Archived threads included: a thread archived in another window still shows its comments.
  const QList<PassageThreadComment> comments = database_->passageThreadComments(threadId, true);
  store.setComments(threadId, comments);
  return comments;
}

void PassageThreadController::openThread(const QString& id, PassageThreadStore& store, bool activateComposer) const {
  if (windowUI_) {
    if (UIStore* ui = windowUI_()) ui->setShowThreadRail(true);
  }
  store.freezeAnchor(id);
  QHash<QString, PassageThreadAnchorPosition> frozen;
  if (const auto own = store.frozenAnchors().constFind(id); own != store.frozenAnchors().cend()) {
    frozen.insert(id, *own);
  }
  store.setFrozenAnchors(frozen);
  store.setExpandedThreadIds({id});
  store.setEmphasizedThreadId(id);
  store.setSelectedThreadId(id);
  if (activateComposer) store.setPendingComposerActivation(id);
}

void PassageThreadController::closeThread(const QString& id, PassageThreadStore& store) const {
  QSet<QString> expanded = store.expandedThreadIds();
  expanded.remove(id);
  store.setExpandedThreadIds(expanded);
  QHash<QString, PassageThreadAnchorPosition> frozen = store.frozenAnchors();
  frozen.remove(id);
  store.setFrozenAnchors(frozen);
  store.setLastClosedThreadId(id);
  if (store.activeThreadId() == id) store.setActiveThreadId(std::nullopt);
  if (store.selectedThreadId() == id) store.setSelectedThreadId(std::nullopt);
  if (store.pinnedThreadId() == id) store.setPinnedThreadId(std::nullopt);
}

void PassageThreadController::openNeighbour(PassageThreadStore& store, int step) const {
  QList<PassageThread> ordered = store.threads();
  if (ordered.size() < 2) return;
  std::stable_sort(ordered.begin(), ordered.end(), beforeInReadingOrder);
  const qsizetype count = ordered.size();
  const auto selected = std::find_if(ordered.cbegin(), ordered.cend(), [&](const PassageThread& thread) {
    return store.selectedThreadId() && thread.id == *store.selectedThreadId();
  });
  qsizetype target = 0;
  if (selected == ordered.cend()) {
    target = step > 0 ? 0 : count - 1;
  } else {
    target = ((selected - ordered.cbegin()) + step + count) % count;
  }
  openThread(ordered[target].id, store, false);
}

void PassageThreadController::openNextThread(PassageThreadStore& store) const { openNeighbour(store, 1); }

void PassageThreadController::openPreviousThread(PassageThreadStore& store) const { openNeighbour(store, -1); }

void PassageThreadController::openVisibleThread(PassageThreadStore& store) const {
  QList<PassageThreadAnchorPosition> marks = store.visibleAnchors();
  if (marks.isEmpty()) return;
  std::stable_sort(
      marks.begin(), marks.end(),
      [](const PassageThreadAnchorPosition& a, const PassageThreadAnchorPosition& b) { return a.y < b.y; });
  if (const std::optional<QString>& lastClosed = store.lastClosedThreadId()) {
    const bool visible = std::any_of(marks.cbegin(), marks.cend(), [&](const PassageThreadAnchorPosition& mark) {
      return mark.threadId == *lastClosed;
    });
    if (visible) {
      openThread(*lastClosed, store, false);
      return;
    }
  }
  openThread(marks.first().threadId, store, false);
}

bool PassageThreadController::reAnchorThread(const QString& id, int pageIndex, const QString& quote,
                                             PassageThreadStore& store) const {
  const QString trimmed = quote.trimmed();
  if (trimmed.isEmpty() || !database_) return false;
  // Refused by the unique index when another active thread of the document holds the anchor.
  if (!database_->updatePassageThreadAnchor(id, pageIndex, trimmed)) return false;
  QList<PassageThread> threads = store.threads();
  const auto found = std::find_if(threads.begin(), threads.end(), [&](const PassageThread& t) { return t.id == id; });
  if (found == threads.end()) return true;
  found->pageIndex = pageIndex;
  found->quote = trimmed;
  sortByCreation(threads);
  store.setThreads(threads);
  return true;
}

std::optional<int> PassageThreadController::resolveAnchorPage(const QString& quote, std::optional<int> preferredPage,
                                                              const DocumentDriver* driver) {
  const QString trimmed = quote.trimmed();
  if (!driver || trimmed.isEmpty()) return std::nullopt;
  const int lastPage = std::max(driver->pageCount() - 1, 0);
  const auto pageText = [driver](int page) { return driver->text(page, page); };
  const auto contains = [&](const QString& text) { return text.contains(trimmed, Qt::CaseInsensitive); };
  const auto grounds = [&](const QString& text) { return bestGroundingSentence(text, trimmed).has_value(); };
  if (preferredPage && *preferredPage >= 0 && *preferredPage <= lastPage) {
    const QString text = pageText(*preferredPage);
    if (contains(text) || grounds(text)) return preferredPage;
  }
  // Page texts are read once for both passes.
  QStringList texts;
  texts.reserve(lastPage + 1);
  for (int page = 0; page <= lastPage; ++page) {
    texts << pageText(page);
    if (!texts.last().isEmpty() && contains(texts.last())) return page;
  }
  for (int page = 0; page <= lastPage; ++page) {
    if (!texts[page].isEmpty() && grounds(texts[page])) return page;
  }
  return std::nullopt;
}

std::optional<QString> PassageThreadController::firstLongSentence(const QString& text) {
  std::optional<QString> found;
  Sentences::enumerate(text, [&](TextRange range) {
    QStringList kept;
    collectSentence(range, text, kept);
    if (kept.isEmpty()) return EnumerationStep::proceed;
    found = kept.first();
    return EnumerationStep::stop;
  });
  return found;
}

PassageThreadController::Anchor PassageThreadController::anchor(const QString& question, int pageIndex,
                                                                const std::optional<QString>& pageText,
                                                                const DocumentDriver* driver) {
  if (pageText) {
    if (std::optional<QString> sentence = bestGroundingSentence(*pageText, question)) return {pageIndex, *sentence};
  }
  if (driver) {
    const int pageCount = std::max(driver->pageCount(), 1);
    for (int page = 0; page < pageCount; ++page) {
      if (page == pageIndex) continue;
      const QString text = driver->text(page, page);
      if (text.isEmpty()) continue;
      if (std::optional<QString> sentence = bestGroundingSentence(text, question)) return {page, *sentence};
    }
  }
  if (pageText) {
    if (std::optional<QString> sentence = firstLongSentence(*pageText)) return {pageIndex, *sentence};
  }
  return {pageIndex, question.trimmed()};
}

QString PassageThreadController::initialAnchorQuote(const std::optional<QString>& pageText, const QString& question) {
  if (pageText) {
    if (std::optional<QString> sentence = firstLongSentence(*pageText)) return *sentence;
  }
  return question.trimmed();
}

std::optional<PassageThread> PassageThreadController::createThread(const QString& documentId, int pageIndex,
                                                                   const QString& quote,
                                                                   PassageThreadStore& store) const {
  if (!database_) return std::nullopt;
  PassageThread thread{
      JsonFields::uuidText(QUuid::createUuid()), documentId, pageIndex, quote, clock_.wallNow(), std::nullopt};
  if (!database_->insertPassageThread(thread)) return std::nullopt;
  addCreatedThread(thread, store);
  return thread;
}

void PassageThreadController::addCreatedThread(const PassageThread& thread, PassageThreadStore& store) const {
  if (store.currentDocumentId() != thread.documentId) {
    loadThreads(thread.documentId, store);
    return;
  }
  QList<PassageThread> threads = store.threads();
  threads << thread;
  sortByCreation(threads);
  store.setThreads(threads);
}

std::optional<PassageThread> PassageThreadController::activeThread(const QString& documentId, int pageIndex,
                                                                   const QString& quote,
                                                                   const PassageThreadStore& store) const {
  const auto matches = [&](const PassageThread& thread) {
    return thread.documentId == documentId && thread.pageIndex == pageIndex && thread.quote == quote &&
           !thread.isArchived();
  };
  if (store.currentDocumentId() == documentId) {
    for (const PassageThread& thread : store.threads()) {
      if (matches(thread)) return thread;
    }
  }
  if (!database_) return std::nullopt;
  for (const PassageThread& thread : database_->passageThreads(documentId, pageIndex, false)) {
    if (matches(thread)) return thread;
  }
  return std::nullopt;
}

bool PassageThreadController::archiveThread(const QString& id, PassageThreadStore& store) const {
  if (!database_ || !database_->archivePassageThread(id, clock_.wallNow())) return false;
  QList<PassageThread> threads = store.threads();
  threads.removeIf([&](const PassageThread& thread) { return thread.id == id; });
  store.setThreads(threads);
  return true;
}

PassageThreadComment PassageThreadController::makeComment(const QString& threadId, const QString& authorKind,
                                                          const QString& text,
                                                          const std::optional<QString>& citationsJSON,
                                                          const std::optional<QString>& artifactJSON) const {
  return {JsonFields::uuidText(QUuid::createUuid()),
          threadId,
          authorKind,
          text,
          citationsJSON,
          clock_.wallNow(),
          artifactJSON};
}

bool PassageThreadController::clearComments(const QString& threadId, PassageThreadStore& store) const {
  if (!database_ || !database_->deletePassageThreadComments(threadId)) return false;
  store.setComments(threadId, {});
  return true;
}

bool PassageThreadController::appendComment(const PassageThreadComment& comment, PassageThreadStore& store) const {
  if (!database_) return false;
  // Read first when not cached, so the new comment follows the stored ones; no copy is kept, so
  // the store adds it to its list in place.
  comments(comment.threadId, store);
  if (!database_->insertPassageThreadComment(comment)) return false;
  store.appendComment(comment);
  return true;
}

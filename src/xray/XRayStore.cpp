/*
 * Holds what the X-Ray panel shows: the entity index with its filter and active entry, and the
 * study artifacts of one document. startIndexing builds the index on a pool thread, and
 * runIndexTask takes the result over unless the request has been superseded meanwhile. Artifact
 * changes are edits applied to the list in memory, to the one on file, or to both. artifactsKey_
 * tells whose list is in memory, and so which of the two gets saved.
 */
#include "xray/XRayStore.h"

#include "artifacts/store/StudyArtifactFiles.h"
#include "base/FreedMemory.h"
#include "base/HopJitter.h"
#include "platform/ThreadPriority.h"
#include "xray/XRayIndex.h"
#include "xray/XRayIndexCache.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Entries are equal by id alone; the store must still see a rebuilt index with the same names
// but other pages or passages as a change.
bool sameXRayEntries(const QList<XRayEntry>& a, const QList<XRayEntry>& b) {
  // The form with both ends compares lengths too, so a list that merely begins like the other
  // counts as changed, as does a new order.
  return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                    [](const XRayEntry& x, const XRayEntry& y) { return x.isIdentical(y); });
}

QList<XRayEntry> entriesOfType(const QList<XRayEntry>& entries, XRayEntityType type) {
  QList<XRayEntry> result;
  for (const XRayEntry& entry : entries) {
    if (entry.entityType == type) result.append(entry);
  }
  return result;
}

}  // namespace

// One request to build an index, shared by the store and the running coroutine. A plain bool is
// enough for cancelled, because the worker gets copies of builder and pageTexts and never touches
// the task.
struct XRayStore::IndexTask {
  PageTexts pageTexts;
  std::optional<QString> cacheKey;
  QUuid generation;
  Builder builder;
  bool cancelled = false;
};

XRayStore::XRayStore(Builder builder, QObject* parent) : Store(parent), builder_(std::move(builder)) {
  if (!builder_) builder_ = [](const PageTexts& pageTexts) { return XRayIndex::build(pageTexts); };
}

XRayStore::~XRayStore() { forgetIndexTask(); }

void XRayStore::setActiveEntry(const std::optional<XRayEntry>& entry) {
  // Compared by every field, since == looks at the id alone and would keep an outdated passage on
  // show.
  const bool same = activeEntry_.has_value() == entry.has_value() && (!entry || activeEntry_->isIdentical(*entry));
  if (same) return;
  activeEntry_ = entry;
  emit changed();
}

void XRayStore::setEntries(const QList<XRayEntry>& entries) {
  if (sameXRayEntries(entries_, entries)) return;
  entries_ = entries;
  emit changed();
}

QList<XRayEntry> XRayStore::filteredEntries() const {
  const QString query = filterQuery_.trimmed();
  if (query.isEmpty()) return entries_;
  return XRayEntry::filter(entries_, query);
}

// The query is matched across all types before the type is picked, so a person "anna" found by
// "ann" keeps the place "cannes" out of places().
QList<XRayEntry> XRayStore::people() const { return entriesOfType(filteredEntries(), XRayEntityType::person); }

QList<XRayEntry> XRayStore::places() const { return entriesOfType(filteredEntries(), XRayEntityType::place); }

QList<XRayEntry> XRayStore::organizations() const {
  return entriesOfType(filteredEntries(), XRayEntityType::organization);
}

void XRayStore::show(const std::optional<QString>& query) {
  const QString trimmed = query.value_or(QString()).trimmed();
  if (trimmed.isEmpty()) {
    setFilterQuery(QString());
    setActiveEntry(std::nullopt);
  } else {
    setFilterQuery(trimmed);
    const QList<XRayEntry> matches = XRayEntry::filter(entries_, trimmed);
    // The first match in index order becomes active. Without a match the query stays and no entry
    // is active.
    setActiveEntry(matches.isEmpty() ? std::nullopt : std::optional<XRayEntry>(matches.front()));
  }
  setVisible(true);
}

void XRayStore::close() {
  setVisible(false);
  setActiveEntry(std::nullopt);
  setFilterQuery(QString());
  setActiveArtifact(std::nullopt);
}

// The flag is set before the pointer is dropped, because the coroutine keeps its own reference and
// reads it there. A build already running is not interrupted; its result is discarded.
void XRayStore::forgetIndexTask() {
  if (indexTask_) indexTask_->cancelled = true;
  indexTask_.reset();
}

void XRayStore::resetForDocumentChange() {
  // generation_ stays the same here, so the cancelled flag alone keeps a late build from filling
  // the emptied list.
  forgetIndexTask();
  assign(isIndexing_, false);
  assign(isReady_, false);
  setEntries({});
}

void XRayStore::applyCachedIndex(const QList<XRayEntry>& entries, int pageCount) {
  forgetIndexTask();
  generation_ = QUuid::createUuid();
  setEntries(entries);
  assign(indexedPageCount_, pageCount);
  assign(isIndexing_, false);
  assign(isReady_, true);
}

void XRayStore::startIndexing(const PageTexts& pageTexts, const std::optional<QString>& cacheKey) {
  forgetIndexTask();
  generation_ = QUuid::createUuid();
  setEntries({});
  assign(isReady_, false);
  assign(isIndexing_, true);
  assign(indexedPageCount_, 0);
  indexTask_ = std::make_shared<IndexTask>(IndexTask{pageTexts, cacheKey, generation_, builder_});
  // A QCoro task starts at once and runs on after its returned object is dropped, so nothing needs
  // to hold it.
  runIndexTask(QPointer<XRayStore>(this), indexTask_);
}

// Both parameters are taken by value because they must live in the coroutine across the co_await;
// the QPointer turns null if the store is destroyed meanwhile.
QCoro::Task<> XRayStore::runIndexTask(QPointer<XRayStore> store, std::shared_ptr<IndexTask> task) {
  // The build holds copies of what it needs, never the store: it may outlive the request.
  auto building =
      QtConcurrent::run(&store->pool_, HopJitter::around([builder = task->builder, pageTexts = task->pageTexts] {
        ThreadPriority::makeCurrentThreadBackground();
        QList<XRayEntry> entries = builder(pageTexts);
    // Tagging every page freed far more than the entries keep.
        releaseFreedMemory();
        return entries;
      }));
  const QList<XRayEntry> built = co_await building;
  // While the build ran, the store may have been destroyed, the request cancelled or another index
  // put in place. The store is tested first, as the last test reads through it. A result dropped
  // here is not cached either.
  if (!store || task->cancelled || store->generation_ != task->generation) co_return;
  // The coroutine's own reference keeps the task alive for the page count and cache key below.
  if (store->indexTask_ == task) store->indexTask_.reset();
  store->setEntries(built);
  store->assign(store->indexedPageCount_, int(task->pageTexts.size()));
  store->assign(store->isIndexing_, false);
  store->assign(store->isReady_, true);
  if (task->cacheKey) XRayIndexCache::save(built, int(task->pageTexts.size()), *task->cacheKey);
}

void XRayStore::loadArtifacts(const QString& documentKey) {
  assign(artifacts_, loadStudyArtifacts(documentKey));
  artifactsKey_ = documentKey.isEmpty() ? std::nullopt : std::optional<QString>(documentKey);
  setActiveArtifact(std::nullopt);
  setArtifactSuggestion(std::nullopt);
}

// Empties the whole list in memory and forgets whose it was; the artifacts on file stay.
void XRayStore::clearActiveArtifact() {
  assign(artifacts_, QList<StudyArtifact>{});
  artifactsKey_.reset();
  setActiveArtifact(std::nullopt);
  setArtifactSuggestion(std::nullopt);
}

void XRayStore::beginArtifactGeneration() {
  assign(artifactGenerating_, true);
  assign(artifactError_, std::nullopt);
  setActiveEntry(std::nullopt);
  setActiveArtifact(std::nullopt);
  setVisible(true);
}

void XRayStore::endArtifactGeneration() {
  assign(artifactGenerating_, false);
  assign(artifactError_, std::nullopt);
}

void XRayStore::editListedArtifacts(const ArtifactsEdit& edit) {
  QList<StudyArtifact> listed = artifacts_;
  edit(listed);
  assign(artifacts_, listed);
}

// If the list in memory is this document's, it is saved as it stands and the edit is not run, so
// the caller must have applied it already. Otherwise the edit goes to the list on file: with "a"
// loaded, an artifact of "b" changes b's file and leaves a's alone.
void XRayStore::storeArtifactsOf(const QString& documentKey, const ArtifactsEdit& edit) {
  if (artifactsKey_ == documentKey) {
    saveStudyArtifacts(artifacts_, documentKey);
    return;
  }
  QList<StudyArtifact> stored = loadStudyArtifacts(documentKey);
  edit(stored);
  saveStudyArtifacts(stored, documentKey);
}

namespace {
std::function<void(QList<StudyArtifact>&)> placeArtifactFirst(const StudyArtifact& artifact) {
  return [artifact](QList<StudyArtifact>& list) {
    // Removing before prepending keeps ids unique: placing a new 2 into 1, 2, 3 gives 2, 1, 3.
    list.removeIf([&](const StudyArtifact& listed) { return listed.id == artifact.id; });
    list.prepend(artifact);
  };
}
}  // namespace

void XRayStore::addArtifact(const StudyArtifact& artifact) {
  endArtifactGeneration();
  const ArtifactsEdit placeFirst = placeArtifactFirst(artifact);
  // Memory comes first: storeArtifactsOf may save artifacts_ unedited, and the file would then
  // lack the new artifact.
  editListedArtifacts(placeFirst);
  storeArtifactsOf(artifact.documentID, placeFirst);
  setActiveArtifact(artifact);
  setVisible(true);
}

void XRayStore::fileArtifactForClosedDocument(const StudyArtifact& artifact) {
  endArtifactGeneration();
  const ArtifactsEdit placeFirst = placeArtifactFirst(artifact);
  // Should that document's list be the one in memory after all, it must hold the artifact too,
  // or its next save would drop it again.
  if (artifactsKey_ == artifact.documentID) editListedArtifacts(placeFirst);
  storeArtifactsOf(artifact.documentID, placeFirst);
}

// The list and the active artifact are left as they were; the message stays until a generation
// begins or ends.
void XRayStore::failArtifactGeneration(const QString& message) {
  assign(artifactGenerating_, false);
  assign(artifactError_, std::optional<QString>(message));
  setVisible(true);
}

void XRayStore::selectArtifact(const StudyArtifact& artifact) {
  setActiveArtifact(artifact);
  setActiveEntry(std::nullopt);
}

void XRayStore::deleteArtifact(const StudyArtifact& artifact) {
  const ArtifactsEdit remove = [id = artifact.id](QList<StudyArtifact>& list) {
    list.removeIf([&](const StudyArtifact& listed) { return listed.id == id; });
  };
  editListedArtifacts(remove);
  storeArtifactsOf(artifact.documentID, remove);
  // Compared by id, so deleting some other artifact leaves the open one open.
  if (activeArtifact_ && activeArtifact_->id == artifact.id) setActiveArtifact(std::nullopt);
}

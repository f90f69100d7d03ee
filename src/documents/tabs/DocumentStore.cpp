#include "documents/tabs/DocumentStore.h"

#include "base/Clock.h"
#include "base/ForegroundWork.h"
#include "base/FreedMemory.h"
#include "base/HopJitter.h"
#include "documents/CSVDriver.h"
#include "documents/CodeDriver.h"
#include "documents/CodeLanguages.h"
#include "documents/DocumentIdentity.h"
#include "documents/PlainTextDriver.h"
#include "documents/text/HeadingInference.h"
#include "documents/text/MarkdownDriver.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "editing/EditRecovery.h"
#include "persistence/Database.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

namespace {
// Durations are stored as 32-bit milliseconds.
int storedMilliseconds(double milliseconds) {
  if (!(milliseconds > 0)) return 0;
  return int(std::min(std::round(milliseconds), double(std::numeric_limits<int>::max())));
}

QList<DocumentSearchIndex::Section> indexSections(const QList<Section>& sections) {
  QList<DocumentSearchIndex::Section> out;
  out.reserve(sections.size());
  for (const Section& section : sections) out.append({section.title, section.pageIndex});
  return out;
}
}  // namespace

// One background indexing of the shown document, under the generation it started in.
struct DocumentStore::IndexingRun {
  quint64 generation = 0;
  DocumentDriverPtr driver;
  QString documentId;
  std::stop_token stop;
  Clock::TimePoint started;
};

DocumentStore::DocumentStore(QObject* parent) : Store(parent) {}

DocumentStore::~DocumentStore() {
  // The sessions go while what follows them is still there.
  heldEditingSessions_.clear();
  editingSession_.reset();
}

const DocumentTabState* DocumentStore::tab(const QUuid& id) const {
  for (const DocumentTabState& tab : tabs_) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

const DocumentTabState* DocumentStore::activeTab() const { return activeTabId_ ? tab(*activeTabId_) : nullptr; }

bool DocumentStore::updateTab(const QUuid& id, const std::function<void(DocumentTabState&)>& edit) {
  for (qsizetype i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id != id) continue;
    edit(tabs_[i]);
    emit changed();
    return true;
  }
  return false;
}

void DocumentStore::setDriver(DocumentDriverPtr driver) {
  // Whatever ran for the previous document is stale from here on.
  ++indexingGeneration_;
  indexingStop_.request_stop();
  indexingStop_ = std::stop_source();
  ++searchTicket_;
  setSearchResults({});
  setSearchIndex(DocumentSearchIndex::empty());
  setSearchIndexing(false);
  setSearchIndexedPageCount(0);
  setDocumentSections({});

  driver_ = std::move(driver);
  emit changed();
  emit driverChanged();
  if (onDriverChanged_) onDriverChanged_(driver_);

  if (driver_) startBackgroundIndexing();
}

void DocumentStore::startBackgroundIndexing() {
  // The driver's own outline is shown at once, or as soon as a worker has read it when that is
  // slow. Extraction, the search index and inferred headings follow in the background under
  // indexingGeneration_ and publish their results only while it is still current.
  if (!driver_->outlineIsSlow()) setDocumentSections(driver_->outlineSections());
  if (republishTabIndex()) return;

  setSearchIndexing(true);
  IndexingRun run;
  run.generation = indexingGeneration_;
  run.driver = driver_;
  run.documentId = currentDocumentId();
  run.stop = indexingStop_.get_token();
  run.started = Clock::shared().now();
  // The views take the document on this turn and hold the background work back until their
  // first drawing; this turn holds it until they do.
  auto viewsTakingIt = std::make_shared<ForegroundWork::Scope>();
  QMetaObject::invokeMethod(
      this, [viewsTakingIt] {}, Qt::QueuedConnection);
  if (driver_->outlineIsSlow()) publishOwnOutline(run.generation, driver_);
  indexDocument(std::move(run));
}

QCoro::Task<> DocumentStore::publishOwnOutline(quint64 generation, DocumentDriverPtr driver) {
  const QPointer<DocumentStore> self(this);
  // After the first drawing of the document's page, which the reader is waiting for.
  QFuture<QList<Section>> reading = QtConcurrent::run(HopJitter::around([driver] {
    ForegroundWork::waitWhileBusy();
    return driver->outlineSections();
  }));
  const QList<Section> own = co_await reading;
  // A finished indexing may have published it already (or the sections inferred without it).
  if (!self || self->indexingGeneration_ != generation || own.isEmpty() || !self->documentSections_.isEmpty()) {
    co_return;
  }
  self->setDocumentSections(own);
}

bool DocumentStore::republishTabIndex() {
  // The shown tab is the one whose driver is driver_ (its id is set before its driver).
  for (const DocumentTabState& tab : tabs_) {
    if (tab.driver != driver_ || !tab.cachedSearchIndex || tab.cachedForDriver.lock() != driver_) continue;
    // Built before: no extraction, no rebuild and no second open_event row.
    setDocumentSections(tab.cachedSections);
    setSearchIndex(*tab.cachedSearchIndex);
    setSearchIndexedPageCount(std::max(0, driver_->pageCount()));
    setSearchIndexing(false);
    search(pendingQuery_);
    return true;
  }
  return false;
}

QCoro::Task<> DocumentStore::indexDocument(IndexingRun run) {
  const QPointer<DocumentStore> self(this);
  const quint64 generation = run.generation;
  const auto current = [self, generation] { return self && self->indexingGeneration_ == generation; };

  // A driver that keeps its file's bytes gives its pages a page at a time, as the index and
  // the headings read them: a long text is never held whole a second time. The others' texts
  // are extracted whole (or read from the cache).
  std::optional<PageTextExtraction> extraction;
  PageTexts texts;
  if (const std::optional<PageTexts> read = run.driver->pageTextReader()) {
    texts = *read;
    extraction.emplace();
    extraction->source = PageTextSource::serialExtract;
    setSearchIndexedPageCount(texts.size());
  } else {
    PageTextExtractor::Options options;
    options.progress = [self, current](int done, int) {
      if (current()) self->setSearchIndexedPageCount(done);
    };
    PageTextExtractor& extractor = extractor_ ? *extractor_ : PageTextExtractor::shared();
    QCoro::Task<std::optional<PageTextExtraction>> extracting =
        extractor.extractPageTextsWithSource(run.documentId, run.driver, std::move(options));
    extraction = co_await extracting;
    if (!current()) co_return;
    if (extraction) texts = extraction->texts;
  }
  if (!extraction || texts.isEmpty()) {
    // Nothing to search: the document has no pages or could not be read.
    setSearchIndex(DocumentSearchIndex::empty());
    setSearchIndexing(false);
    emit indexingFinished();
    co_return;
  }

  struct Built {
    QList<Section> sections;
    // The driver has no outline of its own, so the one worked out from the pages is shown.
    bool inferred = false;
    DocumentSearchIndex index;
    double indexMilliseconds = 0;
  };
  const auto build = [texts, driver = run.driver, documentId = run.documentId, stop = run.stop] {
    Built result;
    // Texts read from the driver come at once: after the first drawing of the page, all the same.
    if (texts.isRead()) ForegroundWork::waitWhileBusy();
    if (stop.stop_requested()) return result;
    // Worked out before the index, so hits carry the headings of inferred sections too.
    result.inferred = driver->outlineSections().isEmpty();
    result.sections = HeadingInference::outlineForDocument(documentId, *driver, texts);
    const Clock::TimePoint begun = Clock::shared().now();
    result.index = DocumentSearchIndex::build(texts, indexSections(result.sections), {}, stop);
    result.indexMilliseconds = Clock::millisecondsBetween(begun, Clock::shared().now());
    // The folding threads and this one freed the build's working copies into their arenas.
    releaseFreedMemory();
    return result;
  };
  QFuture<Built> building = QtConcurrent::run(HopJitter::around(build));
  Built built = co_await building;
  if (!current()) co_return;

  if (auto* pdf = dynamic_cast<PDFDriver*>(run.driver.get())) {
    pdf->setExtractedPageTexts(texts.toList());
    if (built.inferred) pdf->setInferredSections(built.sections);
  }
  publishIndex(run, built.sections, built.index);

  if (database_) {
    OpenEvent event;
    event.docId = run.documentId;
    event.sourceType = run.driver->docType();
    event.pageCount = int(texts.size());
    event.strategy = openEventStrategy(extraction->source);
    event.extractMs = storedMilliseconds(extraction->milliseconds);
    event.indexMs = storedMilliseconds(built.indexMilliseconds);
    event.totalMs = storedMilliseconds(Clock::millisecondsBetween(run.started, Clock::shared().now()));
    database_->insertOpenEvent(event);
  }
  emit indexingFinished();
}

void DocumentStore::publishIndex(const IndexingRun& run, const QList<Section>& sections,
                                 const DocumentSearchIndex& index) {
  setDocumentSections(sections);
  setSearchIndex(index);
  setSearchIndexedPageCount(index.pageCount());
  setSearchIndexing(false);
  for (DocumentTabState& tab : tabs_) {
    if (tab.driver != run.driver) continue;
    tab.cachedSections = sections;
    tab.cachedSearchIndex = index;
    tab.cachedForDriver = run.driver;
  }
  search(pendingQuery_);
}

void DocumentStore::search(const QString& query) {
  pendingQuery_ = query.trimmed();
  const quint64 ticket = ++searchTicket_;
  if (pendingQuery_.isEmpty()) {
    setSearchResults({});
    return;
  }
  // Published from the event loop, so a burst of keystrokes searches only once.
  QMetaObject::invokeMethod(
      this,
      [this, ticket] {
        if (ticket != searchTicket_) return;
        setSearchResults(searchIndex_.search(pendingQuery_, searchResultLimit));
      },
      Qt::QueuedConnection);
}

QString DocumentStore::currentDocumentId() const {
  return DocumentIdentity::documentId(driver_.get(), currentDocumentSource_, stableDocumentIds_);
}

void DocumentStore::setStableDocumentId(const QString& source, const QString& id) {
  if (stableDocumentIds_.value(source) == id && stableDocumentIds_.contains(source)) return;
  stableDocumentIds_.insert(source, id);
  emit changed();
}

void DocumentStore::removeStableDocumentId(const QString& source) {
  if (stableDocumentIds_.remove(source) > 0) emit changed();
}

void DocumentStore::setSearchIndex(const DocumentSearchIndex& index) {
  // Indexes have no value equality; an empty one replacing an empty one is no change.
  if (index.isEmpty() && searchIndex_.isEmpty()) return;
  searchIndex_ = index;
  emit changed();
}

bool DocumentStore::isEditableExtension(const QString& extension) {
  const QString lower = extension.toLower();
  return lower == QLatin1String("md") || lower == QLatin1String("markdown") || lower == QLatin1String("txt") ||
         lower == QLatin1String("csv") || CodeLanguages::isCodeExtension(lower);
}

bool DocumentStore::canEditCurrentDocument() const {
  if (currentDocumentSource_.isEmpty() || DocumentIdentity::isWebSource(currentDocumentSource_)) return false;
  return isEditableExtension(QFileInfo(currentDocumentSource_).suffix());
}

Result<bool> DocumentStore::beginEditingSession() {
  if (!canEditCurrentDocument()) return false;
  const QString extension = QFileInfo(currentDocumentSource_).suffix().toLower();
  using Kind = DocumentEditingSession::Kind;
  const Kind kind = extension == QLatin1String("csv")           ? Kind::csv
                    : CodeLanguages::isCodeExtension(extension) ? Kind::code
                                                                : Kind::markdown;
  const QUrl fileURL = QUrl::fromLocalFile(DocumentIdentity::standardizedPath(currentDocumentSource_));
  Result<std::shared_ptr<DocumentEditingSession>> session = DocumentEditingSession::open(fileURL, kind);
  if (!session) return std::unexpected(session.error());
  // Edits a recovery copy kept of this file come back into the editor, unsaved: the file itself
  // changes only when they are saved. A copy that holds the file as it is now keeps nothing.
  if (recovery_) {
    const QString path = fileURL.toLocalFile();
    if (const std::optional<RecoveredEdit> kept = recovery_->find(path)) {
      if (!(*session)->restoreEdits(kept->content, kept->writtenAt)) recovery_->remove(path);
    }
  }
  setEditingSession(std::move(*session));
  return true;
}

void DocumentStore::setEditingSession(std::shared_ptr<DocumentEditingSession> session) {
  if (session) followSession(session);
  if (assign(editingSession_, std::move(session))) refreshUnsavedMarks();
}

void DocumentStore::followSession(const std::shared_ptr<DocumentEditingSession>& session) {
  if (recovery_) recovery_->watch(session);
  // Once per session: the marks follow its dirty state wherever it is kept.
  const QObject* key = session.get();
  if (followedSessions_.contains(key)) return;
  followedSessions_.insert(key);
  connect(session.get(), &DocumentEditingSession::changed, this, &DocumentStore::refreshUnsavedMarks);
  connect(session.get(), &QObject::destroyed, this, [this, key] { followedSessions_.remove(key); });
}

void DocumentStore::setEditingSessionAside() {
  std::shared_ptr<DocumentEditingSession> session = editingSession_;
  if (!session) return;
  session->flushPendingEdits();
  if (activeTabId_ && session->hasUnsavedChanges()) heldEditingSessions_.insert(*activeTabId_, session);
  setEditingSession(nullptr);
  refreshUnsavedMarks();
}

void DocumentStore::bringBackEditingSession() {
  if (!activeTabId_) return;
  std::shared_ptr<DocumentEditingSession> held = heldEditingSessions_.take(*activeTabId_);
  if (!held) return;
  setEditingSession(std::move(held));
  refreshUnsavedMarks();
}

bool DocumentStore::dropHeldEditingSession(const QUuid& tabId) {
  if (!heldEditingSessions_.remove(tabId)) return false;
  refreshUnsavedMarks();
  return true;
}

std::shared_ptr<DocumentEditingSession> DocumentStore::editingSessionOfTab(const QUuid& tabId) const {
  if (editingSession_ && activeTabId_ == tabId) return editingSession_;
  return heldEditingSessions_.value(tabId);
}

QList<DocumentStore::UnsavedEditing> DocumentStore::unsavedEditingSessions() const {
  QList<UnsavedEditing> unsaved;
  const auto add = [&unsaved](const QUuid& tabId, const std::shared_ptr<DocumentEditingSession>& session) {
    if (!session) return;
    session->flushPendingEdits();
    if (session->hasUnsavedChanges()) unsaved.append({tabId, session});
  };
  bool shownCounted = false;
  for (const DocumentTabState& tab : tabs_) {
    if (activeTabId_ == tab.id && editingSession_) {
      add(tab.id, editingSession_);
      shownCounted = true;
    } else {
      add(tab.id, heldEditingSessions_.value(tab.id));
    }
  }
  if (!shownCounted) add(activeTabId_.value_or(QUuid()), editingSession_);
  return unsaved;
}

bool DocumentStore::tabHasUnsavedEdits(const QUuid& tabId) const {
  const std::shared_ptr<DocumentEditingSession> session = editingSessionOfTab(tabId);
  if (!session) return false;
  session->flushPendingEdits();
  return session->hasUnsavedChanges();
}

void DocumentStore::refreshUnsavedMarks() {
  QSet<QUuid> marked;
  for (auto it = heldEditingSessions_.cbegin(); it != heldEditingSessions_.cend(); ++it) {
    if (it.value()->hasUnsavedChanges()) marked.insert(it.key());
  }
  if (editingSession_ && activeTabId_ && editingSession_->hasUnsavedChanges()) marked.insert(*activeTabId_);
  assign(tabsMarkedUnsaved_, marked);
}

bool DocumentStore::reloadDriverFromEditingSession() {
  const DocumentTabState* active = activeTab();
  if (!editingSession_ || !active) return false;
  const QString path = editingSession_->fileURL().toLocalFile();
  Result<DocumentDriverPtr> built;
  switch (editingSession_->kind()) {
    case DocumentEditingSession::Kind::csv: built = CSVDriver::openFile(path); break;
    case DocumentEditingSession::Kind::code: built = CodeDriver::openFile(path); break;
    case DocumentEditingSession::Kind::markdown:
      // A text file stays plain text after a save; it never turns into Markdown.
      built = QFileInfo(path).suffix().toLower() == QLatin1String("txt") ? PlainTextDriver::openFile(path)
                                                                         : MarkdownDriver::openFile(path);
      break;
  }
  if (!built) return false;
  const DocumentDriverPtr driver = *built;
  updateTab(active->id, [&driver](DocumentTabState& tab) {
    tab.driver = driver;
    tab.title = driver->title();
  });
  setDriver(driver);
  return true;
}

void DocumentStore::clearAllDocuments() {
  setTabs({});
  setActiveTabId(std::nullopt);
  setCurrentDocumentSource(QString());
  setPendingViewportRestore(std::nullopt);
  heldEditingSessions_.clear();
  setEditingSession(nullptr);
  refreshUnsavedMarks();
  setDriver(nullptr);
}

#include "documents/DocumentStore.h"

#include "documents/CodeLanguages.h"
#include "documents/DocumentIdentity.h"

#include <QFileInfo>

DocumentStore::DocumentStore(QObject* parent) : Store(parent) {}

DocumentStore::~DocumentStore() = default;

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
  // The driver's own outline is shown at once. Extraction, the search index and inferred
  // headings follow in the background under indexingGeneration_ and publish their results
  // only while it is still current. The shown tab is the one whose driver is driver_ (its id
  // is set before its driver), so its cached index and sections can be republished instead.
  setDocumentSections(driver_->outlineSections());
}

QString DocumentStore::currentDocumentId() const {
  return DocumentIdentity::documentId(driver_.get(), currentDocumentSource_, stableDocumentIds_);
}

void DocumentStore::setStableDocumentId(const QString& source, const QString& id) {
  if (stableDocumentIds_.value(source) == id && stableDocumentIds_.contains(source)) return;
  stableDocumentIds_.insert(source, id);
  emit changed();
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

void DocumentStore::clearAllDocuments() {
  setTabs({});
  setActiveTabId(std::nullopt);
  setCurrentDocumentSource(QString());
  setPendingViewportRestore(std::nullopt);
  setEditingSession(nullptr);
  setDriver(nullptr);
}

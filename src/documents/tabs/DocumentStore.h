#pragma once

#include "base/Store.h"
#include "documents/DocumentDriver.h"
#include "documents/DocumentTabState.h"
#include "documents/LibraryItem.h"
#include "documents/PendingViewportRestore.h"
#include "documents/Section.h"
#include "documents/TabRenameRequest.h"
#include "editing/DocumentEditingSession.h"
#include "retrieval/DocumentSearchIndex.h"
#include "retrieval/DocumentSearchResult.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class Database;
class EditRecovery;
class PageTextExtractor;

// The observable store of open documents: the tabs, the shown document and what is known about
// it (outline, search index and results), the library of recent documents and the state of
// opening and editing. It starts with no document, no tabs and an empty library and has no
// outside effects. Main thread only.
class DocumentStore : public Store {
  Q_OBJECT
 public:
  // How many recent documents the library holds.
  static constexpr int libraryLimit = 80;
  // How many hits one query shows at most.
  static constexpr int searchResultLimit = 80;

  using DriverChangedHandler = std::function<void(const DocumentDriverPtr&)>;

  explicit DocumentStore(QObject* parent = nullptr);
  ~DocumentStore() override;

  // Open tabs in strip order.
  const QList<DocumentTabState>& tabs() const { return tabs_; }
  // Tabs hold built indexes, which have no value equality: every set is announced.
  void setTabs(const QList<DocumentTabState>& tabs) {
    tabs_ = tabs;
    emit changed();
  }
  // The tab with this id, or nullptr.
  const DocumentTabState* tab(const QUuid& id) const;
  // The shown tab, or nullptr.
  const DocumentTabState* activeTab() const;
  // Edits the tab with this id in place (announced); false without such a tab.
  bool updateTab(const QUuid& id, const std::function<void(DocumentTabState&)>& edit);

  const std::optional<QUuid>& activeTabId() const { return activeTabId_; }
  void setActiveTabId(const std::optional<QUuid>& id) { assign(activeTabId_, id); }

  // The shown tab's driver. Setting it (even to the same driver) drops the search state and the
  // outline of the previous document, announces the driver (driverChanged, onDriverChanged)
  // and, for a document, starts reading it in the background under a new generation.
  const DocumentDriverPtr& driver() const { return driver_; }
  void setDriver(DocumentDriverPtr driver);
  // Called with every new driver; installed once by the application state.
  void setOnDriverChanged(DriverChangedHandler handler) { onDriverChanged_ = std::move(handler); }

  const QString& currentDocumentSource() const { return currentDocumentSource_; }
  void setCurrentDocumentSource(const QString& source) { assign(currentDocumentSource_, source); }
  // The id study records of the shown document are filed under; empty when nothing is open.
  QString currentDocumentId() const;

  // Stable document ids by source (a workspace's own ids for its files).
  const QHash<QString, QString>& stableDocumentIds() const { return stableDocumentIds_; }
  void setStableDocumentId(const QString& source, const QString& id);
  void removeStableDocumentId(const QString& source);

  // Recent documents, newest first.
  const QList<LibraryItem>& libraryItems() const { return libraryItems_; }
  void setLibraryItems(const QList<LibraryItem>& items) { assign(libraryItems_, items); }

  // Outline shown by the sidebar.
  const QList<Section>& documentSections() const { return documentSections_; }
  void setDocumentSections(const QList<Section>& sections) { assign(documentSections_, sections); }

  // Search over the shown document.
  const DocumentSearchIndex& searchIndex() const { return searchIndex_; }
  void setSearchIndex(const DocumentSearchIndex& index);
  bool searchIndexing() const { return searchIndexing_; }
  void setSearchIndexing(bool value) { assign(searchIndexing_, value); }
  int searchIndexedPageCount() const { return searchIndexedPageCount_; }
  void setSearchIndexedPageCount(int value) { assign(searchIndexedPageCount_, value); }
  const QList<DocumentSearchResult>& searchResults() const { return searchResults_; }
  void setSearchResults(const QList<DocumentSearchResult>& results) { assign(searchResults_, results); }

  // Searches the shown document for the trimmed query, which is kept as the pending query:
  // indexing that finishes later runs it again. The hits are published by a task on the main
  // thread that a newer call or a new driver cancels; an empty query clears them at once.
  void search(const QString& query);
  const QString& pendingQuery() const { return pendingQuery_; }

  // Where indexing records how long each opened document took to become searchable (one
  // open_event row per document); nothing is written without one.
  void setDatabase(Database* database) { database_ = database; }
  // The extractor indexing reads page texts through; the shared one unless set.
  void setPageTextExtractor(PageTextExtractor* extractor) { extractor_ = extractor; }

  // Documents being opened right now; the home view stays hidden while it is above 0.
  int openingDocumentCount() const { return openingDocumentCount_; }
  void beginOpeningDocument() { assign(openingDocumentCount_, openingDocumentCount_ + 1); }
  void endOpeningDocument() { assign(openingDocumentCount_, std::max(0, openingDocumentCount_ - 1)); }

  // The next newly shown PDF starts at page 1 fitted to width; the PDF host sets it back.
  bool fitWidthOnNextDocumentLoad() const { return fitWidthOnNextDocumentLoad_; }
  void setFitWidthOnNextDocumentLoad(bool value) { assign(fitWidthOnNextDocumentLoad_, value); }

  // A new value asks the tab strip to start renaming a tab.
  const std::optional<TabRenameRequest>& tabRenameRequest() const { return tabRenameRequest_; }
  void setTabRenameRequest(const std::optional<TabRenameRequest>& request) { assign(tabRenameRequest_, request); }

  // The shown tab's editing session; none while the tab is read. Every session set here is
  // mirrored to the edit recovery, when there is one.
  const std::shared_ptr<DocumentEditingSession>& editingSession() const { return editingSession_; }
  void setEditingSession(std::shared_ptr<DocumentEditingSession> session);
  // Where unsaved edits are mirrored so that a session that ends without asking loses nothing;
  // none by default. Kept by its owner, which outlives the store.
  void setEditRecovery(EditRecovery* recovery) { recovery_ = recovery; }
  EditRecovery* editRecovery() const { return recovery_; }

  // Sessions with unsaved edits of tabs that are not shown: leaving an edited tab holds its
  // session here, and showing the tab again makes it the editing session once more.
  std::shared_ptr<DocumentEditingSession> heldEditingSession(const QUuid& tabId) const {
    return heldEditingSessions_.value(tabId);
  }
  // The shown session goes aside: held for the shown tab when it has unsaved edits (an editor's
  // copy still to come counted), ended otherwise.
  void setEditingSessionAside();
  // The shown tab's held session, if it has one, becomes the editing session again.
  void bringBackEditingSession();
  // Ends a held session (its edits saved or given up); false when the tab held none.
  bool dropHeldEditingSession(const QUuid& tabId);
  // The tab's session, shown or held; none when the tab is not being edited.
  std::shared_ptr<DocumentEditingSession> editingSessionOfTab(const QUuid& tabId) const;

  // A session with unsaved edits and its tab.
  struct UnsavedEditing {
    QUuid tabId;
    std::shared_ptr<DocumentEditingSession> session;
  };
  // Every session with unsaved edits, in the tabs' order (a session of no tab last). Text an
  // editor holds but has not copied into its session yet is copied first, so it counts too.
  QList<UnsavedEditing> unsavedEditingSessions() const;
  // Whether any session, shown or held, holds unsaved edits (counted as above).
  bool hasUnsavedEdits() const { return !unsavedEditingSessions().isEmpty(); }
  // Whether the tab's session holds unsaved edits (counted as above).
  bool tabHasUnsavedEdits(const QUuid& tabId) const;
  // The tabs whose session holds unsaved edits, as their tabs show it; follows every session's
  // changes (an editor's copy still to come is not counted here).
  const QSet<QUuid>& tabsMarkedUnsaved() const { return tabsMarkedUnsaved_; }

  // For a local file the editor handles, opens a session over it (kind csv for ".csv", code for
  // a code extension, markdown otherwise), replacing any open one, and answers true. Anything
  // else answers false and changes nothing. Fails, changing nothing, when the file cannot be read
  // as UTF-8 text.
  Result<bool> beginEditingSession();
  // Builds the shown tab's driver afresh from the session's file and shows it, so saved edits
  // appear. False, changing nothing, without a session or a shown tab or when the build fails.
  bool reloadDriverFromEditingSession();

  // A saved position waiting for the viewer to show its document.
  const std::optional<PendingViewportRestore>& pendingViewportRestore() const { return pendingViewportRestore_; }
  void setPendingViewportRestore(const std::optional<PendingViewportRestore>& restore) {
    assign(pendingViewportRestore_, restore);
  }

  // Whether the shown document is a local file of a kind the editor handles (Markdown, text,
  // CSV, code).
  bool canEditCurrentDocument() const;
  // Lower-cased extensions the editor handles.
  static bool isEditableExtension(const QString& extension);

  // Closes everything without a word: no tabs, no document, no pending restore, no editing.
  void clearAllDocuments();

  // Bumped at every driver set; background work for a document applies its results only while
  // the generation it started under is still current.
  quint64 indexingGeneration() const { return indexingGeneration_; }

 signals:
  // The driver was set (a new document, a tab switch, the last tab closed).
  void driverChanged();
  // Background indexing of the shown document ended: its index (maybe empty) is published.
  void indexingFinished();

 private:
  struct IndexingRun;
  void startBackgroundIndexing();
  bool republishTabIndex();
  QCoro::Task<> indexDocument(IndexingRun run);
  QCoro::Task<> publishOwnOutline(quint64 generation, DocumentDriverPtr driver);
  void publishIndex(const IndexingRun& run, const QList<Section>& sections, const DocumentSearchIndex& index);
  void followSession(const std::shared_ptr<DocumentEditingSession>& session);
  void refreshUnsavedMarks();

  QList<DocumentTabState> tabs_;
  std::optional<QUuid> activeTabId_;
  DocumentDriverPtr driver_;
  DriverChangedHandler onDriverChanged_;
  QString currentDocumentSource_;
  QHash<QString, QString> stableDocumentIds_;
  QList<LibraryItem> libraryItems_;
  QList<Section> documentSections_;
  DocumentSearchIndex searchIndex_;
  bool searchIndexing_ = false;
  int searchIndexedPageCount_ = 0;
  QList<DocumentSearchResult> searchResults_;
  int openingDocumentCount_ = 0;
  bool fitWidthOnNextDocumentLoad_ = false;
  std::optional<TabRenameRequest> tabRenameRequest_;
  std::shared_ptr<DocumentEditingSession> editingSession_;
  QHash<QUuid, std::shared_ptr<DocumentEditingSession>> heldEditingSessions_;
  QSet<QUuid> tabsMarkedUnsaved_;
  QSet<const QObject*> followedSessions_;
  EditRecovery* recovery_ = nullptr;
  std::optional<PendingViewportRestore> pendingViewportRestore_;
  quint64 indexingGeneration_ = 0;
  // Stops the index build of the previous generation.
  std::stop_source indexingStop_;
  QString pendingQuery_;
  quint64 searchTicket_ = 0;
  Database* database_ = nullptr;
  PageTextExtractor* extractor_ = nullptr;
};

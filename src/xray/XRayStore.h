#pragma once

#include "artifacts/records/StudyArtifact.h"
#include "artifacts/records/StudyArtifactSuggestion.h"
#include "base/PageTexts.h"
#include "base/Store.h"
#include "xray/XRayEntry.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The X-Ray of the open document: its entity index with the indexing flags, what the docked panel
// shows, and the document's study artifacts with the state of one being generated. One store for
// the life of the process; the application state drives the indexing on document changes.
//
// An index is built by a task of its own on a pool of the store's own, in the background share of
// the processor. A newer request (another build, a cached index, a reset) makes the store forget the
// running task: that build still runs to its end, and its result is dropped. Main thread only.
class XRayStore : public Store {
  Q_OBJECT
 public:
  // Builds an index from page texts (`pageTexts.at(k)` is page k + 1). Runs on the store's pool.
  using Builder = std::function<QList<XRayEntry>(const PageTexts& pageTexts)>;

  // `builder` is XRayIndex::build with the shared tagger unless given.
  explicit XRayStore(Builder builder = {}, QObject* parent = nullptr);
  // Waits for the builds still running.
  ~XRayStore() override;

  // Published.
  const QList<XRayEntry>& entries() const { return entries_; }
  bool isIndexing() const { return isIndexing_; }
  // Pages of the installed index; 0 while a build runs.
  int indexedPageCount() const { return indexedPageCount_; }
  // The entries are a finished index of the open document.
  bool isReady() const { return isReady_; }
  bool isVisible() const { return isVisible_; }
  void setVisible(bool value) { assign(isVisible_, value); }
  const std::optional<XRayEntry>& activeEntry() const { return activeEntry_; }
  void setActiveEntry(const std::optional<XRayEntry>& entry);
  const QString& filterQuery() const { return filterQuery_; }
  void setFilterQuery(const QString& query) { assign(filterQuery_, query); }
  // Newest first.
  const QList<StudyArtifact>& artifacts() const { return artifacts_; }
  const std::optional<StudyArtifact>& activeArtifact() const { return activeArtifact_; }
  void setActiveArtifact(const std::optional<StudyArtifact>& artifact) { assign(activeArtifact_, artifact); }
  bool artifactGenerating() const { return artifactGenerating_; }
  const std::optional<QString>& artifactError() const { return artifactError_; }
  // "Back to X-Ray": the failure is no longer shown; nothing else changes.
  void clearArtifactError() { assign(artifactError_, std::nullopt); }
  const std::optional<StudyArtifactSuggestion>& artifactSuggestion() const { return artifactSuggestion_; }
  void setArtifactSuggestion(const std::optional<StudyArtifactSuggestion>& suggestion) {
    assign(artifactSuggestion_, suggestion);
  }

  // Plain: the token of the latest index request.
  const QUuid& generation() const { return generation_; }

  // Derived on each read: the entries matching the trimmed filter (all of them for a blank one),
  // and those of each kind, in index order.
  QList<XRayEntry> filteredEntries() const;
  QList<XRayEntry> people() const;
  QList<XRayEntry> places() const;
  QList<XRayEntry> organizations() const;

  // Shows the panel: on the first entry matching the trimmed query, or unfiltered for none or a
  // blank one. A query that matches nothing is kept, with no entry chosen.
  void show(const std::optional<QString>& query);
  // Hides the panel and clears the entry, the filter and the artifact shown; the index and the
  // artifacts stay.
  void close();
  // No index: the running task is forgotten and the entries emptied. The selection, the filter and
  // the artifacts stay.
  void resetForDocumentChange();
  // An index read from the cache, ready at once; a running task is forgotten.
  void applyCachedIndex(const QList<XRayEntry>& entries, int pageCount);
  // Builds the index of these page texts in the background and, when it is still the latest
  // request once built, installs it and caches it under the key (nothing is cached without one).
  void startIndexing(const PageTexts& pageTexts, const std::optional<QString>& cacheKey);
  // Blocks until every build started so far has ended, as the destructor does; their results
  // reach the store on later turns of the event loop.
  void waitForBuilds() { pool_.waitForDone(); }

  // The artifacts stored for the document (none for an empty key or an unreadable file), newest
  // first; nothing selected or suggested.
  void loadArtifacts(const QString& documentKey);
  // No artifacts listed, none selected or suggested; none are loaded for any document.
  void clearActiveArtifact();
  // A generation starts: it is shown in the panel in place of any selection.
  void beginArtifactGeneration();
  // A generated artifact: listed first (once) and shown, and saved with its document's others.
  void addArtifact(const StudyArtifact& artifact);
  // A generated artifact of a document that is no longer open: saved with that document's others
  // and nothing else shown; the generation is over.
  void fileArtifactForClosedDocument(const StudyArtifact& artifact);
  void failArtifactGeneration(const QString& message);
  void selectArtifact(const StudyArtifact& artifact);
  // Removed from the list and its document's file; the detail closes when it showed it.
  void deleteArtifact(const StudyArtifact& artifact);

 private:
  struct IndexTask;
  static QCoro::Task<> runIndexTask(QPointer<XRayStore> store, std::shared_ptr<IndexTask> task);
  void forgetIndexTask();
  void setEntries(const QList<XRayEntry>& entries);
  void endArtifactGeneration();
  using ArtifactsEdit = std::function<void(QList<StudyArtifact>&)>;
  // Applies the edit to the list in memory.
  void editListedArtifacts(const ArtifactsEdit& edit);
  // Stores the document's list after the edit: the list in memory when it was loaded for that
  // document (already edited), else the stored file read, edited and written back.
  void storeArtifactsOf(const QString& documentKey, const ArtifactsEdit& edit);

  QList<XRayEntry> entries_;
  bool isIndexing_ = false;
  int indexedPageCount_ = 0;
  bool isReady_ = false;
  bool isVisible_ = false;
  std::optional<XRayEntry> activeEntry_;
  QString filterQuery_;
  QList<StudyArtifact> artifacts_;
  std::optional<StudyArtifact> activeArtifact_;
  bool artifactGenerating_ = false;
  std::optional<QString> artifactError_;
  std::optional<StudyArtifactSuggestion> artifactSuggestion_;

  std::shared_ptr<IndexTask> indexTask_;
  QUuid generation_ = QUuid::createUuid();
  // The document whose stored list `artifacts_` was loaded from; none after a clear. Only that
  // document's file may be written from memory: any other file is edited where it lies, so a list
  // that was never loaded cannot replace what is stored.
  std::optional<QString> artifactsKey_;

  Builder builder_;
  // Its threads work in the background share of the processor; it waits for running builds when
  // the store goes.
  QThreadPool pool_;
};

#pragma once

#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "documents/tabs/DocumentRuntime.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Database;
class DocumentStore;
struct DocumentTabState;

// Opening, switching and closing documents. The document state itself lives in DocumentStore;
// the controller keeps only the pages asked for documents still being opened. Every operation
// takes the runtime it works with and runs on the main thread; drivers are built on a worker
// and applied here. Progress and failures are reported on the status channel.
class DocumentController : public QObject {
  Q_OBJECT
 public:
  // How often a web page that is not ready yet is asked to take back its scroll position.
  static constexpr int webRestoreAttempts = 5;

  explicit DocumentController(QObject* parent = nullptr);
  ~DocumentController() override;

  // TARNWICK_DEBUG_WORKSPACE=1 prints "[DocumentController] ..." lines.
  bool debugEnabled() const { return debugEnabled_; }
  // Pages asked for (1-based) by standardized path, for documents not shown yet.
  const QHash<QString, int>& pendingExplicitPages() const { return pendingExplicitPages_; }

  // The document type of a local file by its extension (any case); none for one that does not open.
  static std::optional<QString> docTypeForExtension(const QString& extension);
  // Builds the driver of a local file of that document type. Safe on any thread.
  static Result<DocumentDriverPtr> buildLocalDriver(const QString& path, const QString& docType);

  // The library becomes the newest recent documents of the database (at most
  // DocumentStore::libraryLimit, newest first); an unreadable database gives an empty library.
  void loadLibrary(DocumentStore& documents, const Database& database) const;

  // Opens a local path ("~" and paths relative to the launch folder included), a "file:" URL or
  // a "tarnwick:" URL (which may name a page). A document already open in a tab is switched to.
  // The open may finish after the call returns; the tab is added when it does.
  void openTarget(const QString& target, const DocumentRuntime& runtime);
  // The same, for callers that wait for the open to end.
  QCoro::Task<> open(QString target, DocumentRuntime runtime);

  // Shows the tab; refused while the shown document has unsaved edits.
  void switchToTab(const QUuid& id, const DocumentRuntime& runtime);
  // The 1-based tab of the strip; nothing when out of range.
  void switchToTab(int number, const DocumentRuntime& runtime);
  // The tab after or before the shown one, wrapping around.
  void selectNextTab(const DocumentRuntime& runtime);
  void selectPreviousTab(const DocumentRuntime& runtime);
  // Closes the tab; closing the shown one shows its neighbour and reports it.
  void closeTab(const QUuid& id, const DocumentRuntime& runtime);
  void closeActiveTab(const DocumentRuntime& runtime);

  // Puts the viewer's position into the shown tab and saves it as the document's reading position.
  void saveActiveTabState(const DocumentRuntime& runtime);
  // Hands a waiting saved position to the viewer once it shows the document it belongs to.
  void applyPendingViewportRestore(const DocumentRuntime& runtime);

 private:
  QCoro::Task<> openLocal(QString typed, QString path, DocumentRuntime runtime);
  // Switches to an open tab of this source; false when none is open.
  bool switchToOpenSource(const QString& source, const DocumentRuntime& runtime);
  void addTab(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
              const DocumentRuntime& runtime);
  // The switch without its refusal check.
  void activateTab(const QUuid& id, const DocumentRuntime& runtime);
  // The incoming half of a switch: the tab's fields go to the stores and its document is shown.
  void showTab(const DocumentTabState& tab, const DocumentRuntime& runtime);
  void recordRecentDocument(const DocumentTabState& tab, const DocumentRuntime& runtime) const;
  void report(const DocumentRuntime& runtime, const QString& message) const;
  void debug(const QString& line) const;

  bool debugEnabled_ = false;
  QHash<QString, int> pendingExplicitPages_;
};

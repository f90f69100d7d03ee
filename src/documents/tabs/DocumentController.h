#pragma once

#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/WebArticleCapture.h"
#include "platform/net/HttpClient.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

class Database;
class DocumentStore;
struct DocumentTabState;
struct SheetReference;

// Opening, switching and closing documents. The document state itself lives in DocumentStore;
// the controller keeps only the pages asked for documents still being opened. Every operation
// takes the runtime it works with and runs on the main thread; drivers are built on a worker
// and applied here. Progress and failures are reported on the status channel.
class DocumentController : public QObject {
  Q_OBJECT
 public:
  // The user's opens are actions of one kind on the status channel: a new one supersedes the one
  // before, and the bundle carries its ticket through the open (the tabs of a restore share one).
  static constexpr const char* openActionKind = "open";

  // Ctrl+9 shows the last tab.
  static constexpr int lastTabDigit = 9;
  // How often a web page that is not ready yet is asked to take back its scroll position.
  static constexpr int webRestoreAttempts = 5;
  // After the last of a row of closed tabs, once their views are gone too, what they freed is
  // handed back to the system.
  static constexpr std::chrono::seconds releaseAfterClosing{2};

  explicit DocumentController(QObject* parent = nullptr);
  ~DocumentController() override;

  // Downloads go through `client` while it exists, else through the controller's own client.
  void setHttpClient(HttpClient* client) { httpClient_ = client; }

  // TARNWICK_DEBUG_WORKSPACE=1 prints "[DocumentController] ..." lines.
  bool debugEnabled() const { return debugEnabled_; }
  // Pages asked for (1-based) by standardized path, for documents not shown yet.
  const QHash<QString, int>& pendingExplicitPages() const { return pendingExplicitPages_; }

  // The document type of a local file by its extension (any case); none for one that does not open.
  static std::optional<QString> docTypeForExtension(const QString& extension);
  // Builds the driver of a local file of that document type. Safe on any thread.
  static Result<DocumentDriverPtr> buildLocalDriver(const QString& path, const QString& docType);
  // The one sentence a failed open of a local file shows: "Cannot open fake.pdf: it is not a PDF
  // (it looks like a PNG image)", made from a reason that may name the file itself
  // ("fake.pdf is empty", "Could not open book.epub: This is not an EPUB book …").
  static QString openFailureSentence(const QString& fileName, const QString& reason);

  // The library becomes the newest recent documents of the database (at most
  // DocumentStore::libraryLimit, newest first); an unreadable database gives an empty library.
  void loadLibrary(DocumentStore& documents, const Database& database) const;

  // Opens a local path ("~" and paths relative to the launch folder included), a "file:" URL,
  // a "tarnwick:" URL (which may name a page) or a web address. A document already open in a
  // tab is switched to. Web addresses: a shared spreadsheet is saved as a CSV snapshot in the
  // document folder, a PDF is downloaded there, and any other page opens as an article (live
  // without a workspace, captured into the workspace with one). The open may finish after the
  // call returns; the tab is added when it does.
  void openTarget(const QString& target, const DocumentRuntime& runtime);
  // The same, for callers that wait for the open to end.
  QCoro::Task<> open(QString target, DocumentRuntime runtime);

  // Where a document reached from another one (a link, Back or Forward) lands: a tab of its own
  // in front or behind the shown one, or in place of the document a tab shows (a tab being edited
  // keeps its document, and a tab of its own in front is opened instead); at the top, at an
  // element of a web document, or at a page and scroll position.
  struct Landing {
    enum class Tab { front, behind, replacing };
    Tab tab = Tab::front;
    QUuid replacedTab;  // replacing: the tab whose document gives way
    QString anchor;     // the id of the element put at the top
    int page = 0;       // 1-based; 0 is the top of the document
    double scrollRatio = 0;
  };
  // Opens the local file there. A document open in a tab already is switched to and moved to the
  // landing place (behind: it stays where it is, and says so); the tab to be replaced is shown
  // first when it is not. Failures are reported as opening the file would report them. A web
  // address open in no tab is opened as openTarget opens it.
  QCoro::Task<> openLanding(QString path, Landing landing, DocumentRuntime runtime);
  // Captures the article at the address into the workspace at `root` and opens it; when a
  // direct fetch is blocked by a browser check, through the capture browser.
  QCoro::Task<WebArticleCaptureResult> captureArticle(QUrl url, QUrl root, DocumentRuntime runtime);

  // Asks for files and folders to open; each one chosen is opened (runtime.openTarget).
  QCoro::Task<> presentOpenPanel(DocumentRuntime runtime);
  // Builds the shown document afresh from its source (a web page is fetched again), keeping
  // the tab and the viewer's position.
  QCoro::Task<> refreshCurrentDocument(DocumentRuntime runtime);
  // Saves what the shown document has to save: the editing session's edits, or a PDF's filled
  // form written over its file.
  void saveCurrentDocument(const DocumentRuntime& runtime);
  // Saves the editing session's edits and shows the saved file.
  void saveEdits(const DocumentRuntime& runtime);
  // The save behind both: writes the open session's file; a failure is reported as "Save failed: "
  // and its reason with a toast (false). After a good save the tab's driver is built again from
  // the file, keeping the tab's viewport, and `savedMessage` is reported.
  bool saveEditingSession(const DocumentRuntime& runtime, const QString& savedMessage);
  // Asks where to save a copy of the shown PDF with its filled form, and writes it there.
  QCoro::Task<> savePDFCopy(DocumentRuntime runtime);
  // Makes a Markdown document of the clipboard's text in the document folder and opens it.
  QCoro::Task<> createMarkdownDocumentFromClipboard(DocumentRuntime runtime);
  // Renames the tab's local file in its folder (its extension is added when the new name ends
  // in no type that opens) and moves everything kept under the old path to the new one: the tab, the library
  // and recent documents, the stable id and the reading position.
  QCoro::Task<> renameDocument(QUuid tabId, QString name, DocumentRuntime runtime);

  // Shows the tab. An editing session with unsaved edits stays with the tab it leaves and comes
  // back when that tab is shown again.
  void switchToTab(const QUuid& id, const DocumentRuntime& runtime);
  // The 1-based tab of the strip; nothing when out of range.
  void switchToTab(int number, const DocumentRuntime& runtime);
  // Ctrl+digit: tabs 1 to 8 by their position, and 9 the last tab, however many there are, as in
  // every tabbed program of the desktop.
  void switchToTabByDigit(int digit, const DocumentRuntime& runtime);
  // The digit whose Ctrl chord shows the tab at 1-based `position` of `count`; none for a tab no
  // digit reaches.
  static std::optional<int> tabDigit(int position, int count);
  // The tab after or before the shown one, wrapping around.
  void selectNextTab(const DocumentRuntime& runtime);
  void selectPreviousTab(const DocumentRuntime& runtime);
  // Closes the tab; closing the shown one shows its neighbour and reports it. A tab with unsaved
  // edits asks first (save, discard or cancel): it closes once they are saved or discarded, and
  // stays, edits and all, after a cancel or a failed save.
  void closeTab(const QUuid& id, const DocumentRuntime& runtime);
  void closeActiveTab(const DocumentRuntime& runtime);

  // Puts the quiz on show and the viewer's position into the shown tab, and saves the position as
  // the document's reading position.
  void saveActiveTabState(const DocumentRuntime& runtime);
  // Hands a waiting saved position to the viewer once it shows the document it belongs to.
  void applyPendingViewportRestore(const DocumentRuntime& runtime);

 private:
  // Counts one document as being opened for as long as it lives.
  class OpeningScope {
   public:
    explicit OpeningScope(DocumentStore* documents);
    ~OpeningScope();
    OpeningScope(const OpeningScope&) = delete;
    OpeningScope& operator=(const OpeningScope&) = delete;

   private:
    QPointer<DocumentStore> documents_;
  };

  // Hands freed memory back on a worker, `releaseAfterClosing` after the last call.
  void releaseFreedMemorySoon();

  // The folder that downloaded and created documents go to.
  static QString documentStorageFolder(const DocumentRuntime& runtime);

  QCoro::Task<> openLocal(QString typed, QString path, DocumentRuntime runtime, std::optional<Landing> landing = {});
  QCoro::Task<> openWeb(QString address, DocumentRuntime runtime);
  QCoro::Task<> openSheet(SheetReference sheet, DocumentRuntime runtime);
  QCoro::Task<> openLivePage(QString address, QByteArray html, DocumentRuntime runtime);
  QCoro::Task<> openCapturedArticle(QUrl url, QUrl root, DocumentRuntime runtime);
  // Saves a download in the document folder under a new name made from `stem` and opens it.
  QCoro::Task<> openStoredDocument(QString stem, QString extension, QByteArray bytes, DocumentRuntime runtime);
  // A key-less GET that may follow redirects to other origins; an answer outside 2xx fails.
  QCoro::Task<Result<HttpResponse>> download(QUrl url);
  // Shows a freshly built driver in place of the tab's, keeping its viewer position.
  void replaceTabDriver(const QUuid& tabId, const DocumentDriverPtr& driver, const DocumentRuntime& runtime);
  // Switches to an open tab of this source; false when none is open.
  bool switchToOpenSource(const QString& source, const DocumentRuntime& runtime);
  // Reports "Opened <title>", or `openedMessage` when one is given.
  // Where a new tab of `source` goes in `tabs`.
  qsizetype insertionIndex(const QList<DocumentTabState>& tabs, const QString& source, quint64 ticket,
                           const DocumentRuntime& runtime) const;
  void addTab(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
              const DocumentRuntime& runtime, const QString& openedMessage = {});
  // The document of a link or a history step placed as its landing says.
  void placeLanded(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
                   const Landing& landing, const DocumentRuntime& runtime);
  // A new tab's state for the document: its saved reading position, or an explicitly asked page;
  // `fitWidth` tells whether a PDF without either starts fitted to width.
  DocumentTabState tabFor(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
                          const DocumentRuntime& runtime, bool& fitWidth);
  // The landing place put on the shown tab's waiting restore.
  static void land(const Landing& landing, DocumentStore& documents);
  // An open tab of this source, moved to the landing place; false when none is open.
  bool landOnOpenSource(const QString& source, const Landing& landing, const DocumentRuntime& runtime);
  // The new (or newly filled) tab shown, its progress started afresh, and the message reported.
  void showNewTab(const DocumentTabState& tab, bool fitWidth, const DocumentRuntime& runtime, const QString& message);
  // The switch itself: the outgoing tab's state is kept and the incoming one shown.
  void activateTab(const QUuid& id, const DocumentRuntime& runtime);
  // Before the tab closes: its unsaved edits are saved or discarded as the reader answers; false
  // when the tab must stay (a cancel, a failed save, or no one to ask, which is reported).
  bool settleUnsavedEdits(const QUuid& tabId, const DocumentRuntime& runtime);
  // On the next turn of the event loop, while the tab is still shown and not being edited: offers
  // the edits a recovery copy kept of its file. Restoring opens the editor with them, unsaved;
  // discarding removes the copy; later keeps it for the next edit and asks no more in this run.
  void offerRecoveredEditsSoon(const QUuid& tabId, const DocumentRuntime& runtime);
  void offerRecoveredEdits(const QUuid& tabId, const DocumentRuntime& runtime);
  // The incoming half of a switch: the tab's fields go to the stores and its document is shown.
  void showTab(const DocumentTabState& tab, const DocumentRuntime& runtime);
  void recordRecentDocument(const DocumentTabState& tab, const DocumentRuntime& runtime) const;
  // Takes the open's ticket on the status channel unless the bundle carries one.
  static void beginOpen(DocumentRuntime& runtime);
  void report(const DocumentRuntime& runtime, const QString& message) const;
  void toast(const DocumentRuntime& runtime, const QString& message) const;
  // A failed open: on screen at once as a toast, in the history at the error level.
  void reportFailure(const DocumentRuntime& runtime, const QString& message) const;
  void debug(const QString& line) const;

  bool debugEnabled_ = false;
  QHash<QString, int> pendingExplicitPages_;
  // Each open's ticket, in the order the opens began, and the ticket of each tab they added.
  quint64 lastOpenTicket_ = 0;
  QHash<QUuid, quint64> tabTickets_;
  // Files whose kept edits the reader put off in this run.
  QSet<QString> declinedRecoveries_;
  HttpClient ownHttpClient_;
  QPointer<HttpClient> httpClient_;
  // Counts the releases asked for; only the last one runs.
  quint64 releaseTicket_ = 0;
};

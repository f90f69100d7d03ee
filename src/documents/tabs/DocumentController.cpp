#include "documents/tabs/DocumentController.h"

#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "base/FileWriting.h"
#include "base/FreedMemory.h"
#include "base/HopJitter.h"
#include "documents/AppURL.h"
#include "documents/CSVDriver.h"
#include "documents/CodeDriver.h"
#include "documents/DocumentIdentity.h"
#include "documents/DocumentViewport.h"
#include "documents/EPUBDriver.h"
#include "documents/FileSignature.h"
#include "documents/HTMLDriver.h"
#include "documents/PlainTextDriver.h"
#include "documents/ReadingPosition.h"
#include "documents/TabStudyFields.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/DocumentWorkspace.h"
#include "documents/text/MarkdownDriver.h"
#include "documents/text/PDFDriver.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {
int clampedPage(qint64 page, int pageCount) {
  const qint64 last = pageCount > 0 ? pageCount : std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp<qint64>(page, 1, last));
}

// Why nothing opens at a path that names no existing file: a link that loops, or a path the system
// refuses to follow, says so; anything else was not found.
QString unopenablePathSentence(const QString& typed, const QString& path) {
  const QString standardized = DocumentIdentity::standardizedPath(path.trimmed());
  struct stat info {};
  if (standardized.isEmpty() || ::stat(QFile::encodeName(standardized).constData(), &info) == 0) {
    return QStringLiteral("File not found: ") + typed;
  }
  const int error = errno;
  const QString name = QFileInfo(standardized).fileName();
  if (error == ELOOP)
    return DocumentController::openFailureSentence(name, name + QStringLiteral(" is a symbolic-link loop"));
  if (error == ENOENT || error == ENOTDIR) return QStringLiteral("File not found: ") + typed;
  return DocumentController::openFailureSentence(
      name, QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
}

// A reason put after "Cannot open x: " goes on in lower case when it opens with a plain word of a
// sentence; names ("Tarnwick", "EPUB") keep their capitals.
QString lowerFirst(const QString& text) {
  static const QStringList plainWords = {"The", "A",   "An",      "No",      "Could",   "Cannot", "There",
                                         "It",  "Not", "Unknown", "Invalid", "Refused", "Only",   "Nothing"};
  const qsizetype wordEnd = text.indexOf(QLatin1Char(' '));
  if (!plainWords.contains(text.left(wordEnd < 0 ? text.size() : wordEnd))) return text;
  return text.front().toLower() + text.mid(1);
}

qsizetype indexOfTab(const QList<DocumentTabState>& tabs, const QUuid& id) {
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == id) return i;
  }
  return -1;
}
}  // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent), debugEnabled_(qEnvironmentVariable("TARNWICK_DEBUG_WORKSPACE") == QLatin1String("1")) {}

DocumentController::~DocumentController() = default;

std::optional<QString> DocumentController::docTypeForExtension(const QString& extension) {
  const QString ext = extension.toLower();
  if (ext == QLatin1String("pdf")) return QStringLiteral("pdf");
  if (ext == QLatin1String("epub")) return QStringLiteral("epub");
  if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return QStringLiteral("html");
  if (ext == QLatin1String("md") || ext == QLatin1String("markdown")) return QStringLiteral("markdown");
  if (ext == QLatin1String("txt")) return QStringLiteral("txt");
  if (ext == QLatin1String("docx")) return QStringLiteral("docx");
  if (ext == QLatin1String("csv")) return QStringLiteral("csv");
  if (CodeDriver::codeFileExtensions().contains(ext)) return QStringLiteral("code");
  return std::nullopt;
}

Result<DocumentDriverPtr> DocumentController::buildLocalDriver(const QString& path, const QString& docType) {
  // A save a killed run did not finish left its temporary copy beside the file.
  FileWriting::removeLeftTemporaries(path);
  // Checked before any reader touches the file: a pipe or a device would block it or never end.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return fail(info.fileName() + QStringLiteral(" is not a regular file"));
  if (info.isFile() && info.size() == 0) return fail(info.fileName() + QStringLiteral(" is empty"));
  // A file named for one type that holds another (a picture saved as ".pdf") says what it holds.
  if (const std::optional<QString> mislabelled = FileSignature::mismatch(path, docType)) {
    return fail(info.fileName() + QStringLiteral(" ") + *mislabelled);
  }
  if (docType == QLatin1String("pdf")) {
    // The engine's own words ("invalid key in dict") tell a reader nothing; it repairs what it
    // can, so a cut or mangled file may also open with nothing to show. Only the first page is
    // tried: loading every page of a long book would slow each open.
    const QString damaged = info.fileName() + (FileSignature::hasPdfHeader(path) ? QStringLiteral(" is damaged")
                                                                                 : QStringLiteral(" is not a PDF"));
    auto driver = PDFDriver::open(path);
    if (!driver) {
      const Error& error = driver.error();
      if (error.domain == QLatin1String(PdfDocument::errorDomain) && error.code == PdfDocument::damagedFileCode) {
        return fail(damaged);
      }
      return std::unexpected(error);
    }
    const PdfDocument* document = (*driver)->pdfDocument();
    if (document->pageCount() == 0 || !document->page(0)) return fail(damaged);
    return DocumentDriverPtr(*driver);
  }
  if (docType == QLatin1String("epub")) return EPUBDriver::openFile(path);
  if (docType == QLatin1String("html")) return HTMLDriver::openFile(path);
  if (docType == QLatin1String("markdown")) return MarkdownDriver::openFile(path);
  if (docType == QLatin1String("txt")) return PlainTextDriver::openFile(path);
  if (docType == QLatin1String("docx")) return MarkdownDriver::openDocx(path);
  if (docType == QLatin1String("csv")) return CSVDriver::openFile(path);
  if (docType == QLatin1String("code")) return CodeDriver::openFile(path);
  return fail(QStringLiteral("Unsupported file type: ") + docType);
}

QString DocumentController::openFailureSentence(const QString& fileName, const QString& reason) {
  QString rest = reason.trimmed();
  const QString prefix = QStringLiteral("Cannot open ") + fileName + QStringLiteral(": ");
  if (rest.startsWith(prefix)) return rest;
  // The readers' own "Could not open book.epub: …" and "Could not read notes.md: …".
  for (const QString& lead : {QStringLiteral("Could not open "), QStringLiteral("Could not read ")}) {
    if (rest.startsWith(lead + fileName + QStringLiteral(": "))) rest = rest.mid(lead.size() + fileName.size() + 2);
  }
  // "book.epub is not …" and "book.epub has no …" say it of the file: "it is not …".
  if (rest.startsWith(fileName + QLatin1Char(' '))) {
    rest = QStringLiteral("it") + rest.mid(fileName.size());
  } else if (rest.startsWith(QLatin1String("This is ")) || rest.startsWith(QLatin1String("This has "))) {
    rest = QStringLiteral("it") + rest.mid(4);
  } else {
    rest = lowerFirst(rest);
  }
  while (rest.endsWith(QLatin1Char('.'))) rest.chop(1);
  return prefix + rest;
}

void DocumentController::loadLibrary(DocumentStore& documents, const Database& database) const {
  QList<LibraryItem> items;
  for (const PersistedRecentDocument& row : database.recentDocuments(DocumentStore::libraryLimit, 0)) {
    items.append(LibraryItem::make(row.title, row.source));
  }
  documents.setLibraryItems(items);
}

void DocumentController::openTarget(const QString& target, const DocumentRuntime& runtime) {
  // Runs until its first wait inside this call; the rest resumes on the main thread.
  open(target, runtime);
}

QCoro::Task<> DocumentController::open(QString target, DocumentRuntime runtime) {
  const QString text = target.trimmed();
  if (text.isEmpty() || !runtime.documents) co_return;
  runtime.openTicket = ++lastOpenTicket_;
  beginOpen(runtime);
  debug(QStringLiteral("openTarget ") + text);

  const std::optional<QString> scheme = urlScheme(text);
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (switchToOpenSource(text, runtime)) co_return;
    auto opening = openWeb(text, runtime);
    co_await opening;
    co_return;
  }
  if (isAppURL(text)) {
    const std::optional<AppURLTarget> parsed = parseAppURL(text);
    if (!parsed) {
      reportFailure(runtime, QStringLiteral("Open failed: invalid app URL ") + text);
      co_return;
    }
    if (parsed->page) {
      pendingExplicitPages_.insert(DocumentIdentity::standardizedPath(parsed->path), clampedPage(*parsed->page, 0));
    }
    auto opening = openLocal(parsed->path, parsed->path, runtime);
    co_await opening;
    co_return;
  }
  if (scheme == QLatin1String("file")) {
    auto opening = openLocal(text, QUrl(text).toLocalFile(), runtime);
    co_await opening;
    co_return;
  }
  auto opening = openLocal(text, text, runtime);
  co_await opening;
}

QCoro::Task<> DocumentController::openLanding(QString path, Landing landing, DocumentRuntime runtime) {
  beginOpen(runtime);
  // A page of the web is fetched again only when no tab holds it; it opens at its top then.
  if (DocumentIdentity::isWebSource(path)) {
    if (landOnOpenSource(path, landing, runtime)) co_return;
    auto opening = open(path, runtime);
    co_await opening;
    co_return;
  }
  auto opening = openLocal(path, path, runtime, landing);
  co_await opening;
}

QCoro::Task<> DocumentController::openLocal(QString typed, QString path, DocumentRuntime runtime,
                                            std::optional<Landing> landing) {
  if (!runtime.documents) co_return;
  const QString source = DocumentIdentity::standardizedPath(path.trimmed());
  if (landing ? landOnOpenSource(source, *landing, runtime) : switchToOpenSource(source, runtime)) co_return;

  const std::optional<QUrl> url = existingFileURL(path);
  if (!url) {
    pendingExplicitPages_.remove(source);
    reportFailure(runtime, unopenablePathSentence(typed, path));
    co_return;
  }
  const QFileInfo info(url->toLocalFile());
  if (info.isDir()) {
    pendingExplicitPages_.remove(source);
    if (runtime.workspace) {
      runtime.workspace->openWorkspace(*url, runtime);
      // Said as an opened document is, so a folder named at launch reports itself too.
      report(runtime, QStringLiteral("Opened workspace ") + info.fileName());
    } else {
      report(runtime, QStringLiteral("Folders open as workspaces in a later version: ") + info.fileName());
    }
    co_return;
  }
  if (!info.isFile()) {
    pendingExplicitPages_.remove(source);
    reportFailure(runtime,
                  openFailureSentence(info.fileName(), info.fileName() + QStringLiteral(" is not a regular file")));
    co_return;
  }
  const QString extension = info.suffix().toLower();
  const std::optional<QString> docType = docTypeForExtension(extension);
  if (!docType) {
    pendingExplicitPages_.remove(source);
    reportFailure(
        runtime,
        openFailureSentence(info.fileName(), extension.isEmpty() ? QStringLiteral("it has no file type Tarnwick opens")
                                                                 : QStringLiteral("Tarnwick does not open .") +
                                                                       extension + QStringLiteral(" files")));
    co_return;
  }
  // A file inside the open workspace is known by the workspace's own stable id.
  if (runtime.workspace) {
    if (const std::optional<QUrl> root = runtime.workspace->rootURL()) {
      const QString rootPath = DocumentIdentity::standardizedPath(root->toLocalFile());
      if (source.startsWith(rootPath + QLatin1Char('/'))) {
        if (const Result<QString> id = runtime.workspace->documentId(QUrl::fromLocalFile(source), *root)) {
          runtime.documents->setStableDocumentId(source, *id);
          // Renamed or moved inside the workspace since it was last read: its reading position,
          // kept under the path it had, follows it here.
          if (runtime.database && !runtime.database->appStateValue(DocumentIdentity::readingPositionKey(source))) {
            for (const QString& earlier : runtime.workspace->earlierPaths(QUrl::fromLocalFile(source), *root)) {
              if (ReadingPosition::move(*runtime.database, earlier, source)) break;
            }
          }
        }
      }
    }
  }

  Result<DocumentDriverPtr> built;
  if (*docType == QLatin1String("pdf")) {
    // Opening a PDF is quick (page texts come later, in the background), and callers that
    // page to it right after openTarget rely on it being shown when the call returns.
    built = buildLocalDriver(source, *docType);
  } else {
    QPointer<DocumentController> self(this);
    QPointer<DocumentStore> documents(runtime.documents);
    QPointer<StatusStore> status(runtime.status);
    documents->beginOpeningDocument();
    QFuture<Result<DocumentDriverPtr>> building =
        QtConcurrent::run(HopJitter::around(&DocumentController::buildLocalDriver), source, *docType);
    built = co_await building;
    if (!self || !documents) co_return;
    documents->endOpeningDocument();
    runtime.status = status.data();
  }
  if (!built) {
    pendingExplicitPages_.remove(source);
    reportFailure(runtime, openFailureSentence(info.fileName(), built.error().message));
    co_return;
  }
  debug(QStringLiteral("driver_ready ") + source);
  // Another open of the same file may have finished while this one was building.
  if (landing) {
    if (!landOnOpenSource(source, *landing, runtime)) placeLanded(source, *docType, *built, *landing, runtime);
    co_return;
  }
  if (switchToOpenSource(source, runtime)) co_return;
  addTab(source, *docType, *built, runtime);
}

bool DocumentController::landOnOpenSource(const QString& source, const Landing& landing,
                                          const DocumentRuntime& runtime) {
  if (!runtime.documents) return false;
  const QString wanted = DocumentIdentity::normalizedSource(source);
  for (const DocumentTabState& tab : runtime.documents->tabs()) {
    if (tab.source.isEmpty() || DocumentIdentity::normalizedSource(tab.source) != wanted) continue;
    if (landing.tab == Landing::Tab::behind) {
      report(runtime, QStringLiteral("Already open in a tab: ") + tab.title);
      return true;
    }
    switchToOpenSource(source, runtime);
    land(landing, *runtime.documents);
    applyPendingViewportRestore(runtime);
    return true;
  }
  return false;
}

void DocumentController::land(const Landing& landing, DocumentStore& documents) {
  const DocumentTabState* tab = documents.activeTab();
  if (!tab) return;
  const int pageCount = tab->driver ? tab->driver->pageCount() : 0;
  PendingViewportRestore restore{tab->source, 1, tab->viewportZoom, 0, 0, landing.anchor};
  if (landing.page > 0) {
    restore.page = clampedPage(landing.page, pageCount);
    restore.scrollRatio = std::clamp(landing.scrollRatio, 0.0, 1.0);
  }
  documents.updateTab(tab->id, [&](DocumentTabState& shown) {
    shown.viewportPage = restore.page;
    shown.viewportScrollRatio = restore.scrollRatio;
  });
  documents.setPendingViewportRestore(restore);
}

void DocumentController::placeLanded(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
                                     const Landing& landing, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  bool fitWidth = false;
  DocumentTabState tab = tabFor(source, docType, driver, runtime, fitWidth);
  // A link means the top of the document (or its anchor), a history step the place it kept, not
  // the reading position saved for the document.
  tab.viewportPage = landing.page > 0 ? clampedPage(landing.page, driver->pageCount()) : 1;
  tab.viewportScrollRatio = landing.page > 0 ? std::clamp(landing.scrollRatio, 0.0, 1.0) : 0.0;
  fitWidth = fitWidth && landing.page == 0;
  const QString shownName = tab.title.isEmpty() ? QFileInfo(source).fileName() : tab.title;

  // A tab being edited keeps its document, edits and all: the other one comes in a tab beside it.
  const qsizetype replaced =
      landing.tab == Landing::Tab::replacing && !documents.editingSessionOfTab(landing.replacedTab)
          ? indexOfTab(documents.tabs(), landing.replacedTab)
          : -1;
  if (replaced < 0) {
    QList<DocumentTabState> tabs = documents.tabs();
    tabs.append(tab);
    documents.setTabs(tabs);
  }
  if (landing.tab == Landing::Tab::behind) {
    report(runtime, QStringLiteral("Opened %1 in a new tab").arg(shownName));
  } else if (replaced < 0) {
    showNewTab(tab, fitWidth, runtime, QStringLiteral("Opened ") + shownName);
    land(landing, documents);
  } else {
    if (documents.activeTabId() != landing.replacedTab) switchToTab(landing.replacedTab, runtime);
    // The document that gives way keeps its place as its reading position, and its progress.
    documents.setEditingSessionAside();
    runtime.snapshotCurrentPageTime();
    runtime.persistProgressNow();
    saveActiveTabState(runtime);
    tab.id = landing.replacedTab;
    documents.updateTab(tab.id, [&](DocumentTabState& shown) { shown = tab; });
    showNewTab(tab, fitWidth, runtime, QStringLiteral("Opened ") + shownName);
    land(landing, documents);
  }
  recordRecentDocument(tab, runtime);
  runtime.saveWorkspaceTabs();
}

bool DocumentController::switchToOpenSource(const QString& source, const DocumentRuntime& runtime) {
  if (!runtime.documents) return false;
  DocumentStore& documents = *runtime.documents;
  const QString wanted = DocumentIdentity::normalizedSource(source);
  std::optional<DocumentTabState> found;
  for (const DocumentTabState& tab : documents.tabs()) {
    if (!tab.source.isEmpty() && DocumentIdentity::normalizedSource(tab.source) == wanted) {
      found = tab;
      break;
    }
  }
  if (!found) return false;

  const std::optional<int> explicitPage = pendingExplicitPages_.contains(found->source)
                                              ? std::optional(pendingExplicitPages_.take(found->source))
                                              : std::nullopt;
  if (documents.activeTabId() != found->id) {
    switchToTab(found->id, runtime);
    report(runtime, QStringLiteral("Switched to ") + found->title);
  }
  if (explicitPage) {
    const int page = clampedPage(*explicitPage, found->driver ? found->driver->pageCount() : 0);
    documents.updateTab(found->id, [page](DocumentTabState& tab) { tab.viewportPage = page; });
    const DocumentTabState& tab = *documents.tab(found->id);
    documents.setPendingViewportRestore(
        PendingViewportRestore{tab.source, page, tab.viewportZoom, tab.viewportScrollRatio, 0});
  }
  return true;
}

DocumentTabState DocumentController::tabFor(const QString& source, const QString& docType,
                                            const DocumentDriverPtr& driver, const DocumentRuntime& runtime,
                                            bool& fitWidth) {
  DocumentTabState tab;
  tab.title = driver->title();
  tab.source = source;
  tab.docType = docType;
  tab.driver = driver;

  const int pageCount = driver->pageCount();
  const std::optional<ReadingPosition> saved =
      runtime.database ? ReadingPosition::load(*runtime.database, source, pageCount) : std::nullopt;
  // Zoom and scroll come from the saved position even when a page was asked for explicitly.
  const ReadingPosition position = saved.value_or(ReadingPosition{1, tab.viewportZoom, tab.viewportScrollRatio, 0});
  tab.viewportZoom = position.zoom;
  tab.viewportScrollRatio = position.scrollRatio;
  fitWidth = false;
  if (pendingExplicitPages_.contains(source)) {
    tab.viewportPage = clampedPage(pendingExplicitPages_.take(source), pageCount);
  } else if (saved) {
    tab.viewportPage = position.page;
  } else {
    fitWidth = docType == QLatin1String("pdf");
  }
  return tab;
}

void DocumentController::addTab(const QString& source, const QString& docType, const DocumentDriverPtr& driver,
                                const DocumentRuntime& runtime, const QString& openedMessage) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  bool fitWidth = false;
  DocumentTabState tab = tabFor(source, docType, driver, runtime, fitWidth);
  const QString shownName = tab.title.isEmpty() ? QFileInfo(source).fileName() : tab.title;
  const int pageCount = driver->pageCount();
  // Reopening the last session's tabs: each comes back where its tab was left, and only the one
  // that was in front is shown.
  DocumentWorkspace* workspace = runtime.workspace;
  const bool restoring = workspace && workspace->isRestoringWorkspaceTabs();
  if (const std::optional<PersistedWorkspaceTab> snapshot =
          restoring ? workspace->restoringSnapshot(source) : std::nullopt) {
    tab.viewportPage = clampedPage(snapshot->page, pageCount);
    tab.viewportZoom = snapshot->zoom;
    tab.viewportScrollRatio = std::clamp(snapshot->scrollRatio, 0.0, 1.0);
    tab.quiz.sessionId = snapshot->quizSessionId;
    fitWidth = false;
  }
  const bool show = !restoring || workspace->restoringPrimarySource() == source;

  QList<DocumentTabState> tabs = documents.tabs();
  const quint64 ticket = runtime.openTicket.value_or(++lastOpenTicket_);
  tabs.insert(insertionIndex(tabs, source, ticket, runtime), tab);
  // The tickets of closed tabs go with them.
  QHash<QUuid, quint64> tickets{{tab.id, ticket}};
  for (const DocumentTabState& kept : tabs) {
    if (const auto found = tabTickets_.constFind(kept.id); found != tabTickets_.cend()) tickets.insert(kept.id, *found);
  }
  tabTickets_ = std::move(tickets);
  documents.setTabs(tabs);

  if (show)
    showNewTab(tab, fitWidth, runtime, openedMessage.isEmpty() ? QStringLiteral("Opened ") + shownName : openedMessage);
  recordRecentDocument(tab, runtime);
  if (restoring) runtime.markWorkspaceSourceRestored(source);
  runtime.saveWorkspaceTabs();
}

void DocumentController::showNewTab(const DocumentTabState& tab, bool fitWidth, const DocumentRuntime& runtime,
                                    const QString& message) {
  DocumentStore& documents = *runtime.documents;
  if (documents.activeTabId() == tab.id) {
    // A tab whose document was replaced: only the incoming half of a switch.
    showTab(tab, runtime);
  } else {
    activateTab(tab.id, runtime);
  }
  // Set either way for a PDF: a fit left over from a PDF the host never showed must not
  // override this one's saved position.
  if (tab.docType == QLatin1String("pdf")) documents.setFitWidthOnNextDocumentLoad(fitWidth);
  if (fitWidth) documents.setPendingViewportRestore(std::nullopt);
  runtime.resetProgressTrackingForCurrentDocument();
  report(runtime, message);
}

qsizetype DocumentController::insertionIndex(const QList<DocumentTabState>& tabs, const QString& source, quint64 ticket,
                                             const DocumentRuntime& runtime) const {
  // A tab of the last session goes back to its saved place among the others reopened; any other
  // goes before the first tab whose open began after its own.
  const DocumentWorkspace* workspace = runtime.workspace;
  const std::optional<int> saved = workspace ? workspace->restoringPosition(source) : std::nullopt;
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    if (saved) {
      const std::optional<int> other = workspace->restoringPosition(tabs[i].source);
      if (other && *other > *saved) return i;
      continue;
    }
    const auto other = tabTickets_.constFind(tabs[i].id);
    if (other != tabTickets_.cend() && *other > ticket) return i;
  }
  return tabs.size();
}

void DocumentController::switchToTab(const QUuid& id, const DocumentRuntime& runtime) {
  DocumentStore* documents = runtime.documents;
  if (!documents || documents->activeTabId() == id || !documents->tab(id)) return;
  activateTab(id, runtime);
}

void DocumentController::activateTab(const QUuid& id, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  // An edited tab keeps its session, unsaved edits and all, until it is shown again; a clean
  // session ends.
  documents.setEditingSessionAside();
  runtime.snapshotCurrentPageTime();
  runtime.persistProgressNow();
  // The outgoing tab keeps its viewport and quiz (saved with the state) and its reading progress.
  saveActiveTabState(runtime);
  if (const std::optional<QUuid> outgoing = documents.activeTabId(); outgoing && runtime.study) {
    const TabProgressFields progress = runtime.study->progressFields();
    documents.updateTab(*outgoing, [&](DocumentTabState& tab) { tab.progress = progress; });
  }
  documents.setActiveTabId(id);
  const DocumentTabState incoming = *documents.tab(id);
  showTab(incoming, runtime);
}

void DocumentController::showTab(const DocumentTabState& tab, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  if (runtime.study) {
    runtime.study->setQuizFields(tab.quiz);
    runtime.study->setProgressFields(tab.progress);
    runtime.study->startTrackingPage(tab.viewportPage, Clock::shared().wallNow());
  }
  documents.setCurrentDocumentSource(tab.source);
  documents.setDriver(tab.driver);
  documents.setPendingViewportRestore(
      PendingViewportRestore{tab.source, tab.viewportPage, tab.viewportZoom, tab.viewportScrollRatio, 0});
  if (runtime.quiz && runtime.database) {
    runtime.quiz->setHistoryRows(runtime.database->recentQuizSessions(QuizStore::historyLimit));
  }
  runtime.hydrateHeatmapFromStoreIfNeeded(documents.currentDocumentId());
  documents.bringBackEditingSession();
  offerRecoveredEditsSoon(tab.id, runtime);
}

void DocumentController::switchToTab(int number, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  const QList<DocumentTabState>& tabs = runtime.documents->tabs();
  if (number < 1 || number > tabs.size()) return;
  switchToTab(tabs[number - 1].id, runtime);
}

void DocumentController::switchToTabByDigit(int digit, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  switchToTab(digit == lastTabDigit ? int(runtime.documents->tabs().size()) : digit, runtime);
}

std::optional<int> DocumentController::tabDigit(int position, int count) {
  if (position < 1 || position > count) return std::nullopt;
  if (position < lastTabDigit) return position;
  return position == count ? std::optional(lastTabDigit) : std::nullopt;
}

void DocumentController::selectNextTab(const DocumentRuntime& runtime) {
  if (!runtime.documents || runtime.documents->tabs().isEmpty()) return;
  const QList<DocumentTabState>& tabs = runtime.documents->tabs();
  const std::optional<QUuid> active = runtime.documents->activeTabId();
  const qsizetype current = active ? indexOfTab(tabs, *active) : -1;
  switchToTab(tabs[(current + 1) % tabs.size()].id, runtime);
}

void DocumentController::selectPreviousTab(const DocumentRuntime& runtime) {
  if (!runtime.documents || runtime.documents->tabs().isEmpty()) return;
  const QList<DocumentTabState>& tabs = runtime.documents->tabs();
  const std::optional<QUuid> active = runtime.documents->activeTabId();
  const qsizetype current = active ? indexOfTab(tabs, *active) : -1;
  switchToTab(tabs[current <= 0 ? tabs.size() - 1 : current - 1].id, runtime);
}

void DocumentController::closeTab(const QUuid& id, const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  const qsizetype index = indexOfTab(documents.tabs(), id);
  if (index < 0) return;
  const bool wasActive = documents.activeTabId() == id;
  if (!settleUnsavedEdits(id, runtime)) return;
  runtime.snapshotCurrentPageTime();
  runtime.persistProgressNow();
  saveActiveTabState(runtime);

  QList<DocumentTabState> tabs = documents.tabs();
  const QString title = tabs[index].title;
  tabs.removeAt(index);
  documents.setTabs(tabs);
  runtime.saveWorkspaceTabs();
  documents.dropHeldEditingSession(id);
  releaseFreedMemorySoon();
  if (!wasActive) return;

  documents.setEditingSession(nullptr);
  if (!tabs.isEmpty()) {
    const DocumentTabState next = tabs[std::min(index, tabs.size() - 1)];
    documents.setActiveTabId(next.id);
    showTab(next, runtime);
  } else {
    documents.setActiveTabId(std::nullopt);
    documents.setPendingViewportRestore(std::nullopt);
    documents.setCurrentDocumentSource(QString());
    documents.setDriver(nullptr);
  }
  report(runtime, QStringLiteral("Closed tab \"%1\"").arg(title));
}

void DocumentController::releaseFreedMemorySoon() {
  const quint64 ticket = ++releaseTicket_;
  Clock::shared().schedule(releaseAfterClosing, this, [this, ticket] {
    if (ticket != releaseTicket_) return;
    // Not awaited: nothing follows it.
    QFuture<void> releasing = QtConcurrent::run(HopJitter::around(&releaseFreedMemory));
    Q_UNUSED(releasing);
  });
}

void DocumentController::closeActiveTab(const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  if (const std::optional<QUuid> active = runtime.documents->activeTabId()) closeTab(*active, runtime);
}

void DocumentController::saveActiveTabState(const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  const DocumentTabState* active = documents.activeTab();
  if (!active) return;
  // The shown quiz goes with the tab, so the saved workspace names its session.
  if (runtime.study) {
    const TabQuizFields quiz = runtime.study->quizFields();
    documents.updateTab(active->id, [&](DocumentTabState& tab) { tab.quiz = quiz; });
    active = documents.activeTab();
  }
  if (runtime.viewport && active->driver) {
    if (const std::optional<ViewportPosition> shown = runtime.viewport->currentPosition(*active->driver)) {
      documents.updateTab(active->id, [&](DocumentTabState& tab) {
        tab.viewportPage = shown->page;
        tab.viewportZoom = shown->zoom;
        tab.viewportScrollRatio = shown->scrollRatio;
      });
      active = documents.activeTab();
    }
  }
  if (runtime.database && !active->source.isEmpty()) {
    ReadingPosition position;
    position.page = active->viewportPage;
    position.zoom = active->viewportZoom;
    position.scrollRatio = active->viewportScrollRatio;
    ReadingPosition::save(*runtime.database, active->source, position);
  }
}

void DocumentController::applyPendingViewportRestore(const DocumentRuntime& runtime) {
  if (!runtime.documents || !runtime.viewport) return;
  DocumentStore& documents = *runtime.documents;
  const std::optional<PendingViewportRestore> pending = documents.pendingViewportRestore();
  const DocumentDriverPtr driver = documents.driver();
  if (!pending || !driver || pending->source != documents.currentDocumentSource()) return;

  if (driver->webDocument()) {
    // The page of another tab may still be the one attached: this one's comes later.
    if (!runtime.viewport->hasWebView() || !runtime.viewport->currentPosition(*driver)) return;
    QPointer<DocumentStore> store(&documents);
    // Settled once the page took it, or after the last try while the page was not ready.
    const auto settle = [store, asked = *pending, refresh = runtime.refreshViewportStatus](bool taken) {
      // A newer restore (or none) took its place meanwhile: that one is not ours to settle.
      if (!store || store->pendingViewportRestore() != asked) return;
      if (taken || asked.attempts + 1 >= webRestoreAttempts) {
        store->setPendingViewportRestore(std::nullopt);
        refresh();
        return;
      }
      PendingViewportRestore again = asked;
      again.attempts += 1;
      store->setPendingViewportRestore(again);
    };
    if (!pending->anchor.isEmpty()) {
      // The element a link named; a page without it stays at its top.
      runtime.viewport->revealWebAnchor(pending->anchor,
                                        [settle](std::optional<bool> shown) { settle(shown.has_value()); });
    } else {
      runtime.viewport->restoreWebScrollRatio(pending->scrollRatio,
                                              [settle](std::optional<double> applied) { settle(applied.has_value()); });
    }
    return;
  }
  if (!runtime.viewport->showsPdfDocument(driver->pdfDocument())) return;
  runtime.viewport->goToPage(pending->page - 1);
  if (pending->zoom > 0) runtime.viewport->setZoomScale(pending->zoom);
  runtime.viewport->setScrollRatio(pending->scrollRatio);
  // The ratio spans the whole document: one saved before a page was asked for explicitly would
  // take the reader off that page again, and the asked page wins.
  if (const std::optional<ViewportPosition> shown = runtime.viewport->currentPosition(*driver);
      shown && shown->page != pending->page) {
    runtime.viewport->goToPage(pending->page - 1);
  }
  documents.setPendingViewportRestore(std::nullopt);
  runtime.refreshViewportStatus();
}

void DocumentController::recordRecentDocument(const DocumentTabState& tab, const DocumentRuntime& runtime) const {
  if (runtime.database) runtime.database->recordRecentDocument(tab.title, tab.source, tab.docType);
  if (!runtime.documents) return;
  QList<LibraryItem> items = runtime.documents->libraryItems();
  items.removeIf([&](const LibraryItem& item) { return item.source == tab.source; });
  items.prepend(LibraryItem::make(tab.title, tab.source));
  if (items.size() > DocumentStore::libraryLimit) items.resize(DocumentStore::libraryLimit);
  runtime.documents->setLibraryItems(items);
}

void DocumentController::beginOpen(DocumentRuntime& runtime) {
  // An open inside another (a web address landing through open) is that one.
  if (!runtime.statusTicket && runtime.status)
    runtime.statusTicket = runtime.status->beginAction(QLatin1String(openActionKind));
}

void DocumentController::report(const DocumentRuntime& runtime, const QString& message) const {
  debug(message);
  if (runtime.status) runtime.status->setCurrent(message, std::nullopt, runtime.statusTicket);
}

void DocumentController::toast(const DocumentRuntime& runtime, const QString& message) const {
  debug(message);
  if (runtime.status) runtime.status->setCurrentWithToast(message, runtime.statusTicket);
}

void DocumentController::reportFailure(const DocumentRuntime& runtime, const QString& message) const {
  debug(message);
  if (runtime.status) runtime.status->reportFailure(message, std::nullopt, runtime.statusTicket);
}

void DocumentController::debug(const QString& line) const {
  if (debugEnabled_) qInfo().noquote() << QStringLiteral("[DocumentController] ") + line;
}

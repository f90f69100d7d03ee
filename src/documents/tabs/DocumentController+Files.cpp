// The file side of documents: the open dialog, refreshing, saving, renaming and documents made
// from the clipboard.

#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "base/HopJitter.h"
#include "documents/CodeLanguages.h"
#include "documents/DocumentIdentity.h"
#include "documents/DocumentStorageFolder.h"
#include "documents/HTMLDriver.h"
#include "documents/ReadingPosition.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/FilePanels.h"
#include "persistence/Database.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtConcurrent>

#include <algorithm>

namespace {
// The open dialog offers every kind of file that opens.
QStringList openableExtensions() {
  QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("epub"), QStringLiteral("html"),
                            QStringLiteral("htm"), QStringLiteral("md"),   QStringLiteral("markdown"),
                            QStringLiteral("txt"), QStringLiteral("csv"),  QStringLiteral("docx")};
  QStringList code = CodeLanguages::codeFileExtensions().values();
  code.sort();
  extensions += code;
  return extensions;
}

PendingViewportRestore viewportOf(const DocumentTabState& tab) {
  return PendingViewportRestore{tab.source, tab.viewportPage, tab.viewportZoom, tab.viewportScrollRatio, 0};
}

bool isInvalidFileName(const QString& name) {
  return name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".") ||
         name == QLatin1String("..");
}
}  // namespace

QCoro::Task<> DocumentController::presentOpenPanel(DocumentRuntime runtime) {
  if (!runtime.filePanels) co_return;
  OpenPanelRequest request;
  request.title = QStringLiteral("Open");
  request.extensions = openableExtensions();
  auto choosing = runtime.filePanels->chooseFilesAndFolders(request);
  const QStringList chosen = co_await choosing;
  for (const QString& path : chosen) runtime.openTarget(path);
}

void DocumentController::replaceTabDriver(const QUuid& tabId, const DocumentDriverPtr& driver,
                                          const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  DocumentStore& documents = *runtime.documents;
  const int pageCount = driver->pageCount();
  const bool found = documents.updateTab(tabId, [&driver, pageCount](DocumentTabState& tab) {
    tab.driver = driver;
    tab.title = driver->title();
    // The document may have lost pages meanwhile.
    if (pageCount > 0) tab.viewportPage = std::clamp(tab.viewportPage, 1, pageCount);
  });
  if (!found || documents.activeTabId() != tabId) return;
  const DocumentTabState tab = *documents.tab(tabId);
  documents.setCurrentDocumentSource(tab.source);
  documents.setDriver(driver);
  // The viewer goes back to where the reader stood, not to a fitted first page.
  if (driver->pdfDocument()) documents.setFitWidthOnNextDocumentLoad(false);
  documents.setPendingViewportRestore(viewportOf(tab));
}

QCoro::Task<> DocumentController::refreshCurrentDocument(DocumentRuntime runtime) {
  if (!runtime.documents) co_return;
  const DocumentTabState* active = runtime.documents->activeTab();
  if (!active) {
    report(runtime, QStringLiteral("No document to refresh"));
    co_return;
  }
  const QPointer<DocumentController> self(this);
  report(runtime, QStringLiteral("Refreshing ") + active->title + QStringLiteral("..."));
  // The viewer's position goes into the tab first, so the new document opens where the old stood.
  saveActiveTabState(runtime);
  active = runtime.documents->activeTab();
  const QUuid id = active->id;
  const QString source = active->source;
  const QString docType = active->docType;

  OpeningScope opening(runtime.documents);
  Result<DocumentDriverPtr> built;
  if (DocumentIdentity::isWebSource(source)) {
    // A page is fetched again.
    auto downloading = download(QUrl(source));
    const Result<HttpResponse> response = co_await downloading;
    if (!self) co_return;
    if (response) {
      QFuture<DocumentDriverPtr> building =
          QtConcurrent::run(HopJitter::around(&HTMLDriver::fromWebPage), response->body, QUrl(source));
      built = co_await building;
    } else {
      built = std::unexpected(response.error());
    }
  } else {
    QFuture<Result<DocumentDriverPtr>> building =
        QtConcurrent::run(HopJitter::around(&DocumentController::buildLocalDriver), source, docType);
    built = co_await building;
  }
  if (!self || !runtime.documents || !runtime.documents->tab(id)) co_return;
  if (!built) {
    report(runtime, QStringLiteral("Refresh failed: ") + built.error().message);
    co_return;
  }
  replaceTabDriver(id, *built, runtime);
  const QString title = (*built)->title();
  report(runtime, QStringLiteral("Refreshed ") + (title.isEmpty() ? QFileInfo(source).fileName() : title));
}

void DocumentController::saveCurrentDocument(const DocumentRuntime& runtime) {
  if (!runtime.documents) return;
  if (runtime.documents->editingSession()) {
    saveEdits(runtime);
    return;
  }
  const DocumentDriverPtr driver = runtime.documents->driver();
  const PdfDocument* pdf = driver ? driver->pdfDocument() : nullptr;
  if (const int fields = pdf ? pdf->formFieldCount() : 0; fields > 0) {
    report(runtime, runtime.savePdfInPlace(*pdf) ? QStringLiteral("Saved PDF form · %1").arg(fields)
                                                 : QStringLiteral("Could not save PDF to its original location"));
    return;
  }
  report(runtime, QStringLiteral("This document has no changes to save"));
}

void DocumentController::saveEdits(const DocumentRuntime& runtime) {
  saveEditingSession(runtime, QStringLiteral("Edits saved"));
}

bool DocumentController::saveEditingSession(const DocumentRuntime& runtime, const QString& savedMessage) {
  if (!runtime.documents) return false;
  DocumentStore& documents = *runtime.documents;
  const std::shared_ptr<DocumentEditingSession> session = documents.editingSession();
  if (!session) return false;
  if (const Result<void> saved = session->save(); !saved) {
    reportFailure(runtime, QStringLiteral("Save failed: ") + saved.error().message);
    return false;
  }
  saveActiveTabState(runtime);
  if (documents.reloadDriverFromEditingSession()) {
    if (const DocumentTabState* active = documents.activeTab())
      documents.setPendingViewportRestore(viewportOf(*active));
  }
  report(runtime, savedMessage);
  return true;
}

QCoro::Task<> DocumentController::savePDFCopy(DocumentRuntime runtime) {
  if (!runtime.documents) co_return;
  const DocumentDriverPtr driver = runtime.documents->driver();
  if (!driver || !driver->pdfDocument()) {
    report(runtime, QStringLiteral("Open a PDF first"));
    co_return;
  }
  if (!runtime.filePanels) co_return;
  const QPointer<DocumentController> self(this);
  // A handle of its own: the document stays open even if its tab closes while the dialog shows.
  const PdfDocument document = *driver->pdfDocument();
  const QFileInfo file(document.filePath());
  SavePanelRequest request;
  request.title = QStringLiteral("Save Filled PDF");
  request.prompt = QStringLiteral("Save");
  request.typeName = QStringLiteral("PDF");
  request.extension = QStringLiteral("pdf");
  request.directory = file.absolutePath();
  request.proposedName = file.completeBaseName() + QStringLiteral(" Filled.pdf");
  auto choosing = runtime.filePanels->chooseSaveLocation(request);
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen) co_return;
  report(runtime, runtime.savePdfCopy(document, *chosen)
                      ? QStringLiteral("Saved PDF copy: ") + QFileInfo(*chosen).fileName()
                      : QStringLiteral("Could not save PDF copy"));
}

QCoro::Task<> DocumentController::createMarkdownDocumentFromClipboard(DocumentRuntime runtime) {
  // Without a document store nothing could show the document: none is made.
  if (!runtime.documents) co_return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text().trimmed() : QString();
  if (text.isEmpty()) {
    report(runtime, QStringLiteral("Clipboard has no text"));
    co_return;
  }
  const QString stem =
      QStringLiteral("Clipboard ") + Clock::shared().wallNow().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
  const Result<QString> saved = DocumentStorageFolder::writeNewFile(
      documentStorageFolder(runtime), stem, QStringLiteral(".md"), (text + QLatin1Char('\n')).toUtf8());
  if (!saved) {
    report(runtime, QStringLiteral("Could not create document: ") + saved.error().message);
    co_return;
  }
  auto opening = openLocal(*saved, *saved, runtime);
  co_await opening;
}

QCoro::Task<> DocumentController::renameDocument(QUuid tabId, QString name, DocumentRuntime runtime) {
  if (!runtime.documents) co_return;
  const DocumentTabState* found = runtime.documents->tab(tabId);
  if (!found) co_return;
  const DocumentTabState tab = *found;
  const QString typed = name.trimmed();
  if (typed.isEmpty()) {
    report(runtime, QStringLiteral("Rename cancelled"));
    co_return;
  }
  if (tab.source.isEmpty() || DocumentIdentity::isWebSource(tab.source)) {
    report(runtime, QStringLiteral("Only local files can be renamed"));
    co_return;
  }
  const QString oldPath = DocumentIdentity::standardizedPath(tab.source);
  const QFileInfo oldFile(oldPath);
  if (!oldFile.isFile()) {
    report(runtime, QStringLiteral("File not found"));
    co_return;
  }
  // A name is one name inside the file's own folder, never a path out of it.
  if (isInvalidFileName(typed)) {
    report(runtime, QStringLiteral("Invalid file name"));
    co_return;
  }
  // The file keeps its type unless the new name gives another that opens ("v1.2" is no type).
  QString newName = typed;
  if (!oldFile.suffix().isEmpty() && !docTypeForExtension(QFileInfo(typed).suffix())) {
    newName += QLatin1Char('.') + oldFile.suffix();
  }
  const QString newPath = QDir::cleanPath(oldFile.dir().filePath(newName));
  if (newPath == oldPath) {
    report(runtime, QStringLiteral("Name unchanged"));
    co_return;
  }
  if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
    report(runtime, QStringLiteral("A file with that name already exists"));
    co_return;
  }
  const bool wasActive = runtime.documents->activeTabId() == tabId;
  if (runtime.documents->tabHasUnsavedEdits(tabId)) {
    report(runtime, QStringLiteral("Save or revert edits before renaming"));
    co_return;
  }
  const QString docType = docTypeForExtension(QFileInfo(newPath).suffix()).value_or(tab.docType);
  // The viewer's position goes into the tab and the reading position before both move.
  if (wasActive) saveActiveTabState(runtime);

  QFile file(oldPath);
  if (!file.rename(newPath)) {
    report(runtime, QStringLiteral("Rename failed: ") + file.errorString());
    co_return;
  }
  const QPointer<DocumentController> self(this);
  QFuture<Result<DocumentDriverPtr>> building =
      QtConcurrent::run(HopJitter::around(&DocumentController::buildLocalDriver), newPath, docType);
  const Result<DocumentDriverPtr> built = co_await building;
  if (!self || !runtime.documents) co_return;
  if (!built) {
    // The document must stay readable under its name: the file goes back.
    QFile::rename(newPath, oldPath);
    report(runtime, QStringLiteral("Rename failed: ") + built.error().message);
    co_return;
  }
  DocumentStore& documents = *runtime.documents;
  const DocumentDriverPtr driver = *built;

  // Everything kept under the old path moves to the new one.
  if (runtime.database) {
    Database& database = *runtime.database;
    database.deleteRecentDocument(oldPath);
    database.recordRecentDocument(driver->title(), newPath, docType);
    ReadingPosition::move(database, oldPath, newPath);
  }
  QList<LibraryItem> items = documents.libraryItems();
  for (LibraryItem& item : items) {
    if (item.source != oldPath) continue;
    item.source = newPath;
    item.title = driver->title();
  }
  documents.setLibraryItems(items);
  if (documents.stableDocumentIds().contains(oldPath)) {
    const QString id = documents.stableDocumentIds().value(oldPath);
    documents.removeStableDocumentId(oldPath);
    documents.setStableDocumentId(newPath, id);
  }
  documents.updateTab(tabId, [&](DocumentTabState& renamed) {
    renamed.source = newPath;
    renamed.docType = docType;
  });
  replaceTabDriver(tabId, driver, runtime);
  // An editing session over the old path would write it anew: it follows the file.
  if (documents.activeTabId() == tabId && documents.editingSession()) {
    documents.setEditingSession(nullptr);
    (void)documents.beginEditingSession();
  }
  runtime.saveWorkspaceTabs();
  report(runtime, QStringLiteral("Renamed to ") + QFileInfo(newPath).fileName());
}

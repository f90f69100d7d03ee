// Opening web addresses: shared spreadsheets, PDF downloads, live pages and captured articles.

#include "app/state/StatusStore.h"
#include "base/Graphemes.h"
#include "base/HopJitter.h"
#include "documents/DocumentIdentity.h"
#include "documents/DocumentStorageFolder.h"
#include "documents/HTMLDriver.h"
#include "documents/SheetLink.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/DocumentWorkspace.h"
#include "persistence/SettingsStore.h"
#include "platform/net/ServiceEndpoint.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent>

#include <chrono>

namespace {
// Documents can be large, and a slow server is still better than none.
constexpr std::chrono::minutes downloadTimeout{5};

// The path ends in ".pdf" or holds "/pdf/", or the query mentions "pdf".
bool looksLikePdfAddress(const QUrl& url) {
  const QString path = url.path().toLower();
  return path.endsWith(QLatin1String(".pdf")) || path.contains(QLatin1String("/pdf/")) ||
         url.query().toLower().contains(QLatin1String("pdf"));
}

// A PDF starts with its header, which readers look for within the first kilobyte.
bool isPdfBody(const QByteArray& body) { return body.left(1024).contains("%PDF-"); }

bool isWebPageType(const QByteArray& contentType) {
  const QByteArray type = contentType.trimmed().toLower();
  return type.isEmpty() || type.startsWith("text/") || type.contains("html") || type.contains("xml");
}

// The file name a Content-Disposition header proposes (filename*=charset''… before filename=…);
// empty when it proposes none.
QString attachmentName(const QByteArray& header) {
  const QString text = QString::fromUtf8(header);
  static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^']*)'[^']*'([^;\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch match = extended.match(text); match.hasMatch()) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(match.captured(2).toLatin1());
    return match.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(bytes)
                                                                                       : QString::fromLatin1(bytes);
  }
  static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^;\\s]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch match = plain.match(text); match.hasMatch()) {
    if (match.capturedStart(1) >= 0) {
      static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
      return match.captured(1).replace(escaped, QStringLiteral("\\1"));
    }
    return match.captured(2);
  }
  return {};
}

// The name a downloaded PDF is saved under, without ".pdf": the address's last path component,
// decoded ("%2F" too, so it is sanitized after decoding).
QString downloadedPdfStem(const QUrl& url) {
  const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString name = parts.isEmpty() ? QString() : QUrl::fromPercentEncoding(parts.last().toUtf8());
  name = DocumentStorageFolder::sanitizedFileName(name);
  if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) name.chop(4);
  return name;
}
}  // namespace

DocumentController::OpeningScope::OpeningScope(DocumentStore* documents) : documents_(documents) {
  if (documents_) documents_->beginOpeningDocument();
}

DocumentController::OpeningScope::~OpeningScope() {
  if (documents_) documents_->endOpeningDocument();
}

QString DocumentController::documentStorageFolder(const DocumentRuntime& runtime) {
  const QUrl folder = runtime.settings ? runtime.settings->documentStorageDirectoryURL()
                                       : SettingsStore::defaultDocumentStorageDirectory();
  return folder.toLocalFile();
}

QCoro::Task<Result<HttpResponse>> DocumentController::download(QUrl url) {
  HttpRequest request = HttpRequest::get(url);
  // No key travels with a document download, and shared files often live behind a redirect.
  request.redirects = HttpRequest::Redirects::acrossOrigins;
  request.timeout = downloadTimeout;
  HttpClient& client = httpClient_ ? *httpClient_ : ownHttpClient_;
  auto sending = client.send(request);
  Result<HttpResponse> response = co_await sending;
  if (response && !response->isSuccess()) {
    co_return fail(QStringLiteral("The server answered with status %1.").arg(response->status));
  }
  co_return response;
}

QCoro::Task<> DocumentController::openWeb(QString address, DocumentRuntime runtime) {
  const QUrl url(address);
  if (const std::optional<SheetReference> sheet = googleSheetReference(url)) {
    auto opening = openSheet(*sheet, runtime);
    co_await opening;
    co_return;
  }
  const QPointer<DocumentController> self(this);
  OpeningScope opening(runtime.documents);
  const std::optional<QUrl> root = runtime.workspace ? runtime.workspace->rootURL() : std::nullopt;
  report(runtime, root ? QStringLiteral("Capturing webpage...") : QStringLiteral("Opening webpage..."));

  // A PDF-looking address is downloaded first. What it gives decides the road: a PDF is saved
  // and opened, anything else goes on as a page (addresses that merely mention "pdf" in their
  // query are often pages).
  QByteArray page;
  if (looksLikePdfAddress(url) || !root) {
    auto downloading = download(url);
    const Result<HttpResponse> response = co_await downloading;
    if (!self) co_return;
    if (!response) {
      reportFailure(runtime, QStringLiteral("Open failed: ") + response.error().message);
      co_return;
    }
    if (isPdfBody(response->body)) {
      auto saving = openStoredDocument(downloadedPdfStem(url), QStringLiteral(".pdf"), response->body, runtime);
      co_await saving;
      co_return;
    }
    if (!isWebPageType(response->header("Content-Type"))) {
      reportFailure(runtime, QStringLiteral("Open failed: The address gives neither a web page nor a PDF."));
      co_return;
    }
    page = response->body;
  }
  if (!root) {
    auto showing = openLivePage(address, page, runtime);
    co_await showing;
    co_return;
  }
  auto capturing = openCapturedArticle(url, *root, runtime);
  co_await capturing;
}

QCoro::Task<> DocumentController::openSheet(SheetReference sheet, DocumentRuntime runtime) {
  const QPointer<DocumentController> self(this);
  OpeningScope opening(runtime.documents);
  const std::optional<QUrl> exportURL = sheetCSVExportURL(sheet);
  if (!exportURL) {
    reportFailure(runtime, QStringLiteral("Open failed: ") + ServiceEndpoint::environmentName(Service::spreadsheets) +
                               QStringLiteral(" is not a usable web address."));
    co_return;
  }
  report(runtime, QStringLiteral("Downloading sheet..."));
  auto downloading = download(*exportURL);
  const Result<HttpResponse> response = co_await downloading;
  if (!self) co_return;
  if (!response) {
    reportFailure(runtime, QStringLiteral("Open failed: ") + response.error().message);
    co_return;
  }
  // A sheet that is not shared answers with a sign-in page, not with its rows.
  if (response->header("Content-Type").toLower().contains("html")) {
    reportFailure(runtime, QStringLiteral("Open failed: The sheet's address gave a web page, not its rows."));
    co_return;
  }
  QString title = attachmentName(response->header("Content-Disposition"));
  if (title.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) title.chop(4);
  if (DocumentStorageFolder::sanitizedFileName(title).isEmpty()) title = sheet.spreadsheetId;
  auto showing =
      openStoredDocument(title + QLatin1Char('-') + sheet.gid, QStringLiteral(".csv"), response->body, runtime);
  co_await showing;
}

QCoro::Task<> DocumentController::openStoredDocument(QString stem, QString extension, QByteArray bytes,
                                                     DocumentRuntime runtime) {
  const Result<QString> saved =
      DocumentStorageFolder::writeNewFile(documentStorageFolder(runtime), stem, extension, bytes);
  if (!saved) {
    reportFailure(runtime, QStringLiteral("Open failed: ") + saved.error().message);
    co_return;
  }
  auto showing = openLocal(*saved, *saved, runtime);
  co_await showing;
}

QCoro::Task<> DocumentController::openLivePage(QString address, QByteArray html, DocumentRuntime runtime) {
  const QPointer<DocumentController> self(this);
  QFuture<DocumentDriverPtr> building =
      QtConcurrent::run(HopJitter::around(&HTMLDriver::fromWebPage), html, QUrl(address));
  const DocumentDriverPtr driver = co_await building;
  if (!self || !runtime.documents) co_return;
  // The same page may have opened meanwhile.
  if (switchToOpenSource(address, runtime)) co_return;
  addTab(address, QStringLiteral("url_html"), driver, runtime, QStringLiteral("Opened article: ") + driver->title());
}

QCoro::Task<> DocumentController::openCapturedArticle(QUrl url, QUrl root, DocumentRuntime runtime) {
  const QPointer<DocumentController> self(this);
  if (runtime.articleCapture) {
    if (const std::optional<WebArticleCapture> existing = runtime.articleCapture->existingCapture(url, root)) {
      const QString source = DocumentIdentity::standardizedPath(existing->fileURL.toLocalFile());
      if (switchToOpenSource(source, runtime)) co_return;
      QFuture<Result<DocumentDriverPtr>> building = QtConcurrent::run(HopJitter::around(&HTMLDriver::openFile), source);
      const Result<DocumentDriverPtr> built = co_await building;
      if (!self || !runtime.documents) co_return;
      if (!built) {
        reportFailure(runtime, QStringLiteral("Open failed: ") + built.error().message);
        co_return;
      }
      if (switchToOpenSource(source, runtime)) co_return;
      addTab(source, QStringLiteral("html"), *built, runtime,
             QStringLiteral("Opened saved article: ") + existing->title);
      co_return;
    }
  }
  auto capturing = captureArticle(url, root, runtime);
  const WebArticleCaptureResult captured = co_await capturing;
  if (!self) co_return;
  if (!captured) reportFailure(runtime, QStringLiteral("Open failed: ") + captured.error().message);
}

QCoro::Task<WebArticleCaptureResult> DocumentController::captureArticle(QUrl url, QUrl root, DocumentRuntime runtime) {
  const QPointer<DocumentController> self(this);
  if (!runtime.articleCapture) {
    co_return std::unexpected(WebArticleCaptureError{QStringLiteral("Web capture is not available."), {}, false});
  }
  report(runtime, QStringLiteral("Capturing article..."));
  auto capturing = runtime.articleCapture->capture(url, root);
  WebArticleCaptureResult captured = co_await capturing;
  if (!self) co_return captured;
  if (!captured && captured.error().httpStatus && captured.error().browserChallenge) {
    toast(runtime, QStringLiteral("Direct fetch was blocked; opening browser capture"));
    report(runtime, QStringLiteral("Complete the browser check, then choose Capture"));
    if (!runtime.captureBrowser) {
      co_return std::unexpected(
          WebArticleCaptureError{QStringLiteral("The capture browser is not available."), {}, false});
    }
    auto presenting = runtime.captureBrowser->present(url, root);
    captured = co_await presenting;
    if (!self) co_return captured;
  }
  if (!captured) co_return captured;

  report(runtime, QStringLiteral("Preparing captured article..."));
  if (runtime.workspace) runtime.workspace->openWorkspace(root, runtime);
  const WebArticleCapture capture = *captured;
  QFuture<DocumentDriverPtr> building = QtConcurrent::run(HopJitter::around(
      [capture] { return HTMLDriver::fromCapture(capture.readableHTML, capture.fileURL, capture.title); }));
  const DocumentDriverPtr driver = co_await building;
  if (!self || !runtime.documents) co_return captured;

  const QString source = DocumentIdentity::standardizedPath(capture.fileURL.toLocalFile());
  if (runtime.articleCapture) {
    const QString text = driver->text(0, driver->pageCount() - 1);
    runtime.articleCapture->log(QStringLiteral("driver_ready pages=%1 text_chars=%2 path=%3")
                                    .arg(driver->pageCount())
                                    .arg(graphemeCount(text))
                                    .arg(capture.fileURL.toLocalFile()),
                                root);
  }
  if (!switchToOpenSource(source, runtime)) {
    addTab(source, QStringLiteral("html"), driver, runtime, QStringLiteral("Captured article: ") + capture.title);
  }
  co_return captured;
}

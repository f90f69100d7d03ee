#include "workspaces/WebArticleCaptureService.h"

#include "base/Graphemes.h"
#include "base/HopJitter.h"
#include "base/InternetDateTime.h"
#include "platform/html/CssSelector.h"
#include "platform/html/HtmlSanitizer.h"
#include "workspaces/ArticleMeasures.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

#include <unicode/ucnv.h>

#include <cstdio>
#include <mutex>

namespace {

const QString kWebFolder = QStringLiteral("web");
const QString kLogFolder = QStringLiteral(".tarnwick/logs");
const QString kLogFile = QStringLiteral("web-capture.log");

void echo(const QString& line) {
  static std::mutex lock;
  const std::lock_guard guard(lock);
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QString escapedText(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

QString escapedAttribute(const QString& text) {
  return escapedText(text).replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

std::unexpected<Error> symbolicLink(const QString& path) {
  return fail(QStringLiteral("Refusing to write the capture: %1 is a symbolic link.").arg(path));
}

// The folder, made with any missing parents, unless it or the way to it from `base` is a link.
Result<QString> makeCaptureFolder(const QString& base, const QString& relative) {
  QString path = base;
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    path += QLatin1Char('/') + part;
    if (QFileInfo(path).isSymLink()) return symbolicLink(path);
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path) && !QFileInfo(path).isDir()) {
      return fail(QStringLiteral("Could not create the folder %1.").arg(path));
    }
  }
  return path;
}

Result<QString> workspaceFolder(const QUrl& root) {
  const QString path = root.toLocalFile();
  if (path.isEmpty() || !QFileInfo(path).isDir()) {
    return fail(QStringLiteral("The workspace folder %1 does not exist.").arg(root.toString()));
  }
  return QDir::cleanPath(path);
}

Result<void> writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  }
  file.write(bytes);
  if (!file.commit()) return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  return {};
}

Result<void> appendLine(const QString& line, const QUrl& root) {
  const Result<QString> rootPath = workspaceFolder(root);
  if (!rootPath) return std::unexpected(rootPath.error());
  const Result<QString> folder = makeCaptureFolder(*rootPath, kLogFolder);
  if (!folder) return std::unexpected(folder.error());
  const QString path = *folder + QLatin1Char('/') + kLogFile;
  if (QFileInfo(path).isSymLink()) return symbolicLink(path);
  // Appending creates the file when it is missing; lines of concurrent captures never overwrite
  // one another, as a file replaced whole could.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    return fail(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  if (file.write(bytes) != bytes.size()) {
    return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  }
  return {};
}

std::optional<QString> decodeWith(const QByteArray& bytes, const QByteArray& encoding) {
  if (encoding.isEmpty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.constData(), &status);
  if (U_FAILURE(status) || !converter) return std::nullopt;
  // Bytes the encoding does not allow make the attempt fail, so the next one is tried.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  QString text(bytes.size() + 1, Qt::Uninitialized);
  int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                 bytes.constData(), int32_t(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    text.resize(length + 1);
    ucnv_resetToUnicode(converter);
    length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), bytes.constData(),
                           int32_t(bytes.size()), &status);
  }
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(length);
  return text;
}

QByteArray charsetIn(const QString& text) {
  static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.-]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return charset.match(text).captured(1).toLatin1();
}

// The page's own declaration: a meta charset or an http-equiv content type in its first 1024 bytes.
QByteArray declaredCharset(const QByteArray& body) {
  static const QRegularExpression meta(QStringLiteral("<meta[^>]+charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
  return meta.match(QString::fromLatin1(body.left(1024))).captured(1).toLatin1();
}

bool isLetterOrDigitCodePoint(char32_t c) { return QChar::isLetter(c) || QChar::isDigit(c); }

bool isMark(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// Folded for case and marks, cut at everything but letters and digits, the pieces joined by "-".
QString foldedWords(const QString& text) {
  QString unmarked;
  for (const char32_t c : text.normalized(QString::NormalizationForm_D).toUcs4()) {
    if (!isMark(c)) unmarked += QString::fromUcs4(&c, 1);
  }
  const QString folded = unmarked.toCaseFolded().toLower().normalized(QString::NormalizationForm_C);
  QStringList pieces;
  QString piece;
  for (const char32_t c : folded.toUcs4()) {
    if (isLetterOrDigitCodePoint(c)) {
      piece += QString::fromUcs4(&c, 1);
    } else if (!piece.isEmpty()) {
      pieces << piece;
      piece.clear();
    }
  }
  if (!piece.isEmpty()) pieces << piece;
  return pieces.join(QLatin1Char('-'));
}

QString firstCharacters(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int taken = 0;
  while (taken < count && finder.toNextBoundary() != -1) ++taken;
  return taken < count ? text : text.left(finder.position());
}

}  // namespace

QJsonObject WebArticleCaptureService::Metadata::toJson() const {
  return QJsonObject{{QStringLiteral("sourceURL"), sourceURL},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("capturedAt"), InternetDateTime::toText(capturedAt)},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("extractor"), extractor}};
}

std::optional<WebArticleCaptureService::Metadata> WebArticleCaptureService::Metadata::fromJson(
    const QJsonObject& object) {
  const QJsonValue source = object.value(QStringLiteral("sourceURL"));
  const QJsonValue title = object.value(QStringLiteral("title"));
  const QJsonValue captured = object.value(QStringLiteral("capturedAt"));
  const QJsonValue version = object.value(QStringLiteral("version"));
  const QJsonValue extractor = object.value(QStringLiteral("extractor"));
  if (!source.isString() || !title.isString() || !captured.isString() || !version.isDouble() || !extractor.isString()) {
    return std::nullopt;
  }
  const double number = version.toDouble();
  const std::optional<QDateTime> capturedAt = InternetDateTime::fromText(captured.toString());
  if (!capturedAt || number != double(qint64(number))) return std::nullopt;
  return Metadata{source.toString(), title.toString(), *capturedAt, qint64(number), extractor.toString()};
}

std::optional<QString> WebArticleCaptureService::decodeHTML(const QByteArray& body, const HttpResponse& response) {
  if (body.size() > maximumBodyBytes) return std::nullopt;
  for (const QByteArray& encoding :
       {charsetIn(QString::fromLatin1(response.header("Content-Type"))), declaredCharset(body), QByteArray("UTF-8")}) {
    if (auto text = decodeWith(body, encoding)) return text;
  }
  return QString::fromLatin1(body);
}

QString WebArticleCaptureService::captureFolderName(const QString& title, const QString& fallback) {
  QString name = foldedWords(title);
  // The fallback is a host name from outside: it gets the same rule, so no dot or slash remains.
  if (name.isEmpty()) name = foldedWords(fallback);
  if (name.isEmpty()) name = QStringLiteral("article");
  return firstCharacters(name, folderNameLength);
}

QString WebArticleCaptureService::loggedAddress(const QUrl& url) {
  const QString bare = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  return url.hasQuery() || url.hasFragment() ? bare + QStringLiteral("?…") : bare;
}

WebArticleCaptureService::WebArticleCaptureService(HttpClient* http, Clock* clock)
    : http_(http ? http : &ownHttp_), clock_(clock) {}

Clock& WebArticleCaptureService::clock() const { return clock_ ? *clock_ : Clock::shared(); }

std::optional<WebArticleCapture> WebArticleCaptureService::existingCapture(const QUrl& url, const QUrl& workspaceRoot) {
  const QString web = workspaceRoot.toLocalFile() + QLatin1Char('/') + kWebFolder;
  if (workspaceRoot.toLocalFile().isEmpty() || !QFileInfo(web).isDir()) return std::nullopt;
  const QString address = url.toString(QUrl::FullyEncoded);
  std::optional<std::pair<Metadata, QString>> held;
  QDirIterator items(web, QDir::Files, QDirIterator::Subdirectories);
  while (items.hasNext()) {
    const QString path = items.next();
    if (items.fileInfo().suffix().toLower() != QLatin1String("json")) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const std::optional<Metadata> metadata = Metadata::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    if (!metadata || metadata->sourceURL != address) continue;
    const QString page = path.left(path.size() - items.fileInfo().suffix().size()) + QStringLiteral("html");
    if (!QFileInfo(page).isFile()) continue;
    if (!held || metadata->capturedAt > held->first.capturedAt) held = std::pair{*metadata, QDir::cleanPath(page)};
  }
  if (!held) return std::nullopt;
  QFile page(held->second);
  if (!page.open(QIODevice::ReadOnly)) return std::nullopt;
  return WebArticleCapture{url, QUrl::fromLocalFile(held->second), held->first.title,
                           QString::fromUtf8(page.readAll())};
}

QCoro::Task<WebArticleCaptureResult> WebArticleCaptureService::capture(QUrl url, QUrl workspaceRoot) {
  log(QStringLiteral("direct_fetch_start url=") + loggedAddress(url), workspaceRoot);
  if (!http_) co_return std::unexpected(WebArticleCaptureError{QStringLiteral("Web capture is not available.")});
  HttpRequest request = HttpRequest::get(url, {{"User-Agent", userAgent}, {"Accept", acceptedTypes}});
  request.timeout = fetchTimeout;
  // The capture request carries no key, so a redirect to another site may be followed.
  request.redirects = HttpRequest::Redirects::acrossOrigins;
  auto sending = http_->send(request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(WebArticleCaptureError{response.error().message});
  if (response->status <= 0) {
    log(QStringLiteral("direct_fetch_invalid_response"), workspaceRoot);
    co_return std::unexpected(WebArticleCaptureError::forHttpStatus(0, false));
  }
  log(QStringLiteral("direct_fetch_response status=%1 bytes=%2").arg(response->status).arg(response->body.size()),
      workspaceRoot);
  if (!response->isSuccess()) {
    const bool challenge = response->header("cf-mitigated").toLower() == "challenge";
    log(QStringLiteral("direct_fetch_rejected status=%1 browser_challenge=%2")
            .arg(response->status)
            .arg(challenge ? QStringLiteral("true") : QStringLiteral("false")),
        workspaceRoot);
    co_return std::unexpected(WebArticleCaptureError::forHttpStatus(response->status, challenge));
  }
  const HttpResponse answer = *response;
  QFuture<WebArticleCaptureResult> extracting =
      QtConcurrent::run(HopJitter::around([this, answer, url, workspaceRoot]() -> WebArticleCaptureResult {
        const std::optional<QString> html = decodeHTML(answer.body, answer);
        if (!html) return std::unexpected(WebArticleCaptureError::unableToDecode());
        return extractArticle(*html, url, workspaceRoot);
      }));
  WebArticleCaptureResult result = co_await extracting;
  co_return result;
}

WebArticleCaptureResult WebArticleCaptureService::extractArticle(const QString& html, const QUrl& sourceURL,
                                                                 const QUrl& workspaceRoot) {
  // Addresses, names and paths are joined, not put through arg(), since they may hold "%1".
  log(QStringLiteral("extract_start source=") + loggedAddress(sourceURL) + QStringLiteral(" html_chars=") +
          QString::number(graphemeCount(html)),
      workspaceRoot);
  HtmlDocument document = HtmlDocument::parse(html, sourceURL);
  document.remove(*CssSelector::parse(articleRemovalSelectors(), CssSelector::ValueCase::ignored));
  const auto chosen = ArticleCandidate::choose(document);
  if (!chosen) return std::unexpected(chosen.error());

  HtmlElement element = chosen->element;
  QStringList classes;
  for (const QString& name : element.classNames()) {
    if (!classes.contains(name)) classes << name;
  }
  std::sort(classes.begin(), classes.end());
  log(QStringLiteral("extract_candidate tag=") + element.tagName() + QStringLiteral(" id=") + element.id() +
          QStringLiteral(" classes=") + classes.mid(0, 6).join(QLatin1Char('.')) + QStringLiteral(" text_chars=") +
          QString::number(chosen->measures.textChars) + QStringLiteral(" paragraphs=") +
          QString::number(chosen->measures.paragraphs),
      workspaceRoot);
  if (!isAcceptable(chosen->measures.textChars, chosen->measures.paragraphs)) {
    log(QStringLiteral("extract_rejected reason=insufficient_content"), workspaceRoot);
    return std::unexpected(WebArticleCaptureError::articleNotFound());
  }

  absolutizeLinks(element, sourceURL);
  const QString host = sourceURL.host();
  const QString title = articleTitle(document, host.isEmpty() ? sourceURL.toString() : host);
  // The saved page may be opened by any browser, so it keeps no script, frame, style or unsafe link.
  HtmlSanitizer::sanitize(element, HtmlSanitizer::Policy::savedPage);
  const QString articleHTML = element.outerHtml();

  const Result<QUrl> page = writeCapture(articleHTML, title, sourceURL, workspaceRoot);
  if (!page) return std::unexpected(WebArticleCaptureError{page.error().message});
  const qint64 bytes = std::max<qint64>(QFileInfo(page->toLocalFile()).size(), 0);
  log(QStringLiteral("capture_saved title_chars=") + QString::number(graphemeCount(title)) + QStringLiteral(" bytes=") +
          QString::number(bytes) + QStringLiteral(" path=") + page->toLocalFile(),
      workspaceRoot);
  return WebArticleCapture{sourceURL, *page, title, articleHTML};
}

Result<QUrl> WebArticleCaptureService::writeCapture(const QString& articleHTML, const QString& title,
                                                    const QUrl& sourceURL, const QUrl& workspaceRoot) {
  const Result<QString> root = workspaceFolder(workspaceRoot);
  if (!root) return std::unexpected(root.error());
  const QString name = captureFolderName(title, sourceURL.host());
  const Result<QString> web = makeCaptureFolder(*root, kWebFolder);
  if (!web) return std::unexpected(web.error());
  const Result<QString> folder = makeCaptureFolder(*web, name);
  if (!folder) return std::unexpected(folder.error());
  const QString canonicalWeb = QFileInfo(*web).canonicalFilePath();
  if (canonicalWeb.isEmpty() || !QFileInfo(*folder).canonicalFilePath().startsWith(canonicalWeb + QLatin1Char('/'))) {
    return fail(QStringLiteral("Refusing to write the capture outside the workspace's web folder."));
  }

  // The number is claimed by creating its page file, so two captures at once never share one.
  qint64 version = 1;
  QString pagePath;
  for (;; ++version) {
    pagePath = *folder + QStringLiteral("/v%1.html").arg(version);
    QFile claim(pagePath);
    if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (!QFileInfo::exists(pagePath) && !QFileInfo(pagePath).isSymLink()) {
      return fail(QStringLiteral("Could not create %1: %2").arg(pagePath, claim.errorString()));
    }
  }

  const QDateTime capturedAt = *InternetDateTime::fromText(InternetDateTime::toText(clock().wallNow()));
  const Result<void> written = writeAtomically(pagePath, pageHTML(articleHTML, title, sourceURL, capturedAt).toUtf8());
  if (!written) {
    QFile::remove(pagePath);  // frees the number again
    return std::unexpected(written.error());
  }
  const Metadata metadata{sourceURL.toString(QUrl::FullyEncoded), title, capturedAt, version, extractorName};
  const QString sidecar = *folder + QStringLiteral("/v%1.json").arg(version);
  const Result<void> described =
      writeAtomically(sidecar, QJsonDocument(metadata.toJson()).toJson(QJsonDocument::Indented));
  if (!described) return std::unexpected(described.error());
  return QUrl::fromLocalFile(QDir::cleanPath(pagePath));
}

QString WebArticleCaptureService::pageHTML(const QString& articleHTML, const QString& title, const QUrl& sourceURL,
                                           const QDateTime& capturedAt) {
  const QString address = sourceURL.toString(QUrl::FullyEncoded);
  const QString sourceAttribute = escapedAttribute(address);
  const QString titleText = escapedText(title);
  return QStringList{
      QStringLiteral("<!doctype html>"),
      QStringLiteral("<html>"),
      QStringLiteral("<head>"),
      QStringLiteral("  <meta charset=\"utf-8\">"),
      QStringLiteral("  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
      QStringLiteral("  <meta name=\"tarnwick-source-url\" content=\"%1\">").arg(sourceAttribute),
      QStringLiteral("  <meta name=\"tarnwick-captured-at\" content=\"%1\">").arg(InternetDateTime::toText(capturedAt)),
      QStringLiteral("  <title>%1</title>").arg(titleText),
      QStringLiteral("</head>"),
      QStringLiteral("<body>"),
      QStringLiteral("  <header class=\"tarnwick-capture-source\">"),
      QStringLiteral("    <h1>%1</h1>").arg(titleText),
      QStringLiteral("    <p>Captured from <a href=\"%1\">%2</a></p>").arg(sourceAttribute, escapedText(address)),
      QStringLiteral("  </header>"),
      QStringLiteral("  ") + articleHTML,
      QStringLiteral("</body>"),
      QStringLiteral("</html>"),
  }
      .join(QLatin1Char('\n'));
}

void WebArticleCaptureService::log(const QString& message, const QUrl& workspaceRoot) {
  const QString line = InternetDateTime::toText(clock().wallNow()) + QLatin1Char(' ') + message;
  echo(QStringLiteral("[WebCapture] ") + line);
  const Result<void> written = appendLine(line, workspaceRoot);
  if (!written) echo(QStringLiteral("[WebCapture] log_write_failed error=") + written.error().message);
}

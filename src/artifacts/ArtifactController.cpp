/*
 * Serves two commands that copy chosen pages of the open document out, one as Markdown text and
 * one as a PDF. Each entry point looks up the document, works out the page count and current page,
 * and hands them to its export method. That method resolves the page text, finds the folder,
 * builds the file name, writes the file, and replaces the clipboard only once the write has
 * succeeded. Failures come back as ArtifactExportError values, and the entry points turn them into
 * status messages. The only state is the page callback and the clock, so exports don't depend on
 * one another.
 */
#include "artifacts/ArtifactController.h"

#include "app/state/StatusStore.h"
#include "base/InternetDateTime.h"
#include "documents/DocumentDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "platform/StandardFolders.h"
#include "platform/desktop/FileManager.h"
#include "platform/language/Characters.h"
#include "platform/pdf/PdfDocument.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {
const QString openDocumentFirst = QStringLiteral("Open a document first");

QString titleOf(const DocumentDriver& driver) {
  const QString title = driver.title();
  return title.isEmpty() ? QStringLiteral("Document") : title;
}

// Works on whole code points rather than UTF-16 units, so a letter stored as a surrogate pair is
// judged by its real category. Marks are let through so that a combining accent stays with its
// letter.
bool isSlugCharacter(char32_t codePoint) {
  if (codePoint == U'-' || codePoint == U'_') return true;
  switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
  }
}

void reportExportStatus(StatusStore& status, const QString& message) { status.setCurrent(message); }

// The path of the newest event, shown as its detail (and so as the action toast).
void reportExported(StatusStore& status, const ArtifactController::Exported& exported) {
  // The message must be set first: the path is attached to the latest event, so in the other order
  // it would not belong to this export.
  status.setCurrent(exported.message);
  status.attachDetailToLatest(exported.path);
}
}  // namespace

ArtifactController::ArtifactController(CurrentPageNumber currentPageNumber, Clock& clock)
    : currentPageNumber_(std::move(currentPageNumber)), clock_(clock) {}

// A missing callback and a callback that returns nothing both count as page 1. The upper limit is
// applied before the lower one, so the result is at least 1 even for a page count of 0. With 10
// pages, 14 becomes 10 and 0 becomes 1.
int ArtifactController::currentPage(int pageCount) const {
  const std::optional<int> shown = currentPageNumber_ ? currentPageNumber_() : std::nullopt;
  return std::max(1, std::min(shown.value_or(1), pageCount));
}

void ArtifactController::exportMarkdownArtifact(const QString& arguments, const DocumentStore& documents,
                                                StatusStore& status) const {
  const DocumentDriverPtr& driver = documents.driver();
  if (!driver) return reportExportStatus(status, openDocumentFirst);
  // Raised to at least 1 so that "all" can't resolve to an empty list when the driver reports no
  // pages.
  const int pageCount = std::max(1, driver->pageCount());
  const auto exported =
      exportMarkdown(*driver, documents.currentDocumentSource(), arguments, pageCount, currentPage(pageCount));
  if (!exported) return reportExportStatus(status, exported.error().message());
  // The arguments are split a second time because Exported doesn't carry the reveal flag. This
  // comes after the error check, since only a written file can be shown.
  if (splitRevealOption(arguments).reveal) FileManager::reveal(exported->path);
  reportExported(status, *exported);
}

void ArtifactController::exportPDFSliceArtifact(const QString& arguments, const DocumentStore& documents,
                                                StatusStore& status) const {
  const DocumentDriverPtr& driver = documents.driver();
  if (!driver) return reportExportStatus(status, openDocumentFirst);
  const PdfDocument* pdf = driver->pdfDocument();
  if (!pdf) return reportExportStatus(status, ArtifactExportError(ArtifactExportError::Case::pdfRequired).message());
  // The count comes from the PDF and not from the driver, because the resolved pages become
  // indexes into this PDF.
  const int pageCount = std::max(1, pdf->pageCount());
  const auto exported = exportPDFSlice(*driver, *pdf, arguments, pageCount, currentPage(pageCount));
  if (!exported) return reportExportStatus(status, exported.error().message());
  reportExported(status, *exported);
}

// The page text is checked before the folder is asked for, so a usage error creates nothing on
// disk. Showing the file is left to the caller; here the reveal flag only changes the message.
std::expected<ArtifactController::Exported, ArtifactExportError> ArtifactController::exportMarkdown(
    const DocumentDriver& driver, const QString& source, const QString& arguments, int pageCount,
    int currentPage) const {
  // The reveal words have to go before the pages are resolved. "3-5 --reveal" leaves "3-5", and
  // "--reveal" alone leaves nothing, which means the current page.
  const PageArgument argument = splitRevealOption(arguments);
  const auto pages =
      resolvePages(argument.pages, pageCount, currentPage, ArtifactExportError::Case::invalidMarkdownUsage);
  if (!pages) return std::unexpected(pages.error());
  const std::optional<QString> folder = artifactsDirectory();
  if (!folder) return std::unexpected(ArtifactExportError::Case::outputDirectoryUnavailable);
  const QString title = titleOf(driver);
  const QString markdown = markdownDocument(driver, title, source, *pages);
  const QString path = QDir(*folder).filePath(fileName(title, *pages, QStringLiteral(".md")));

  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // no half-written export under the final name.
  QSaveFile file(path);
  const QByteArray bytes = markdown.toUtf8();
  // A short write counts as a failure too, hence the comparison with the full byte count. The
  // steps stop at the first one that fails, and errorString then describes it.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return std::unexpected(
        ArtifactExportError::writeFailed(QStringLiteral("Markdown export failed: ") + file.errorString()));
  }
  QGuiApplication::clipboard()->setText(markdown);
  QString message = QStringLiteral("Copied markdown to clipboard");
  if (argument.reveal) message += QStringLiteral(" and revealed");
  return Exported{message, path};
}

// Reveal words are not taken out here: the whole argument text goes to resolvePages.
std::expected<ArtifactController::Exported, ArtifactExportError> ArtifactController::exportPDFSlice(
    const DocumentDriver& driver, const PdfDocument& pdf, const QString& arguments, int pageCount,
    int currentPage) const {
  const auto pages = resolvePages(arguments, pageCount, currentPage, ArtifactExportError::Case::invalidSliceUsage);
  if (!pages) return std::unexpected(pages.error());
  const std::optional<QString> folder = artifactsDirectory();
  if (!folder) return std::unexpected(ArtifactExportError::Case::outputDirectoryUnavailable);
  QList<int> indexes;
  // writePageCopies is given 0-based indexes, while the file name below keeps the 1-based pages:
  // 3,4,5 becomes 2,3,4 here and "p3-5" in the name.
  for (int page : *pages) indexes.append(page - 1);
  const QString path = QDir(*folder).filePath(fileName(titleOf(driver), *pages, QStringLiteral(".pdf")));

  const Result<int> written = pdf.writePageCopies(indexes, path);
  // A successful call that wrote zero pages gets its own message, apart from a failed call. The
  // value may only be read once the result is known to hold one.
  if (written && *written == 0) return std::unexpected(ArtifactExportError::Case::noPagesAvailable);
  if (!written) return std::unexpected(ArtifactExportError::writeFailed(QStringLiteral("PDF slice export failed")));

  // The file itself, as file managers paste it.
  const QUrl url = QUrl::fromLocalFile(path);
  // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here.
  auto* mime = new QMimeData();
  mime->setUrls({url});
  // GNOME file managers read this format as an action line followed by the addresses; "copy" makes
  // a paste duplicate the file rather than move it. The address is percent-encoded, so the space
  // in the folder name becomes "%20".
  mime->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
  QGuiApplication::clipboard()->setMimeData(mime);
  return Exported{QStringLiteral("PDF slice exported: ") + path + QStringLiteral(" (file copied to clipboard)"), path};
}

std::optional<QString> ArtifactController::artifactsDirectory() {
  const QString documents = StandardFolders::documents();
  // Without this check the folder would be created relative to the working directory.
  if (documents.isEmpty()) return std::nullopt;
  const QString folder = QDir(documents).filePath(QStringLiteral("Tarnwick Artifacts"));
  // mkpath also succeeds when the folder already exists, so this can run on every export.
  if (!QDir().mkpath(folder)) return std::nullopt;
  return folder;
}

ArtifactController::PageArgument ArtifactController::splitRevealOption(const QString& arguments) {
  static const QStringList revealWords = {QStringLiteral("--reveal"), QStringLiteral("reveal"),
                                          QStringLiteral("--finder"), QStringLiteral("finder"),
                                          QStringLiteral("--show"),   QStringLiteral("show")};
  PageArgument result;
  QStringList kept;
  // Only a whole piece between spaces counts as a reveal word, so "3show" stays in the page text.
  // The kept pieces are joined with single spaces again.
  for (const QString& piece : arguments.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (revealWords.contains(piece.trimmed().toLower())) {
      result.reveal = true;
    } else {
      kept.append(piece);
    }
  }
  result.pages = kept.join(u' ');
  return result;
}

// The current page is returned as given, so the caller must pass one within range. The page count
// should be at least 1, or "all" gives an empty list without an error.
std::expected<QList<int>, ArtifactExportError> ArtifactController::resolvePages(const QString& text, int pageCount,
                                                                                int currentPage,
                                                                                ArtifactExportError usage) {
  const QString word = text.trimmed().toLower();
  static const QStringList currentWords = {QString(), QStringLiteral("p"), QStringLiteral("page"),
                                           QStringLiteral("current"), QStringLiteral("currentpage")};
  if (currentWords.contains(word)) return QList<int>{currentPage};
  if (word == QLatin1String("a") || word == QLatin1String("all")) {
    QList<int> every;
    for (int page = 1; page <= pageCount; ++page) every.append(page);
    return every;
  }
  const std::optional<QList<int>> selection = parsePageSelection(word, pageCount);
  // The caller passes the usage error, so each command shows its own syntax. A selection that
  // parses but is empty is refused as well.
  if (!selection || selection->isEmpty()) return std::unexpected(usage);
  return *selection;
}

QString ArtifactController::pagesLabel(const QList<int>& pages) {
  QStringList runs;
  qsizetype start = 0;
  // Runs one step past the last element so that the final run is closed too. For 1,2,3,7 the run
  // 1-3 closes at i = 3 and 7 closes at i = 4. The size test must come first, since pages[i]
  // doesn't exist on that last step. An empty list gives just "p".
  for (qsizetype i = 1; i <= pages.size(); ++i) {
    if (i < pages.size() && pages[i] == pages[i - 1] + 1) continue;
    const int first = pages[start];
    const int last = pages[i - 1];
    runs.append(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    start = i;
  }
  return QStringLiteral("p") + runs.join(u',');
}

QString ArtifactController::markdownDocument(const DocumentDriver& driver, const QString& title, const QString& source,
                                             const QList<int>& pages) const {
  QStringList lines = {QStringLiteral("# ") + title,
                       QString(),
                       QStringLiteral("- Source: ") + source,
                       QStringLiteral("- Pages: ") + pagesLabel(pages),
                       QStringLiteral("- Generated: ") + InternetDateTime::toText(clock_.wallNow()),
                       QString(),
                       QStringLiteral("---"),
                       QString()};
  for (int page : pages) {
    // One page at a time, so each page keeps its own heading even in a run.
    const QString text = driver.text(page - 1, page - 1).trimmed();
    // A page without text still gets its heading and a placeholder, so each selected page appears
    // in the file. The empty last entry makes the joined text end with a newline.
    lines << QStringLiteral("## Page %1").arg(page) << QString()
          << (text.isEmpty() ? QStringLiteral("_No text extracted._") : text) << QString();
  }
  return lines.join(u'\n');
}

// Replaces, merges, trims and then cuts, in that order. "A: B" becomes "A__B" and then "A_B".
QString ArtifactController::fileSlug(const QString& title) {
  QString cleaned;
  for (char32_t codePoint : title.toUcs4()) {
    if (isSlugCharacter(codePoint)) {
      cleaned += QString::fromUcs4(&codePoint, 1);
    } else {
      cleaned += u'_';  // a space among them
    }
  }
  // This is a single pass over pairs, so a run of four underscores becomes two, not one.
  cleaned.replace(QStringLiteral("__"), QStringLiteral("_"));
  qsizetype begin = 0;
  qsizetype end = cleaned.size();
  while (begin < end && cleaned[begin] == u'_') ++begin;
  while (end > begin && cleaned[end - 1] == u'_') --end;
  cleaned = cleaned.mid(begin, end - begin);
  if (cleaned.isEmpty()) return QStringLiteral("document");
  return Characters::leading(cleaned, 60);
}

QString ArtifactController::fileTimestamp() const {
  // The C locale keeps the digits plain ASCII whatever the user's language settings are.
  return QLocale::c().toString(clock_.wallNow().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
}

// "Linear Algebra" with pages 1,2,3,7 gives "Linear_Algebra_p1-3,7_", then the timestamp and the
// extension, which must bring its own dot. The time has whole seconds, so the same title and pages
// exported twice within one second share a name.
QString ArtifactController::fileName(const QString& title, const QList<int>& pages, const QString& extension) const {
  return fileSlug(title) + u'_' + pagesLabel(pages) + u'_' + fileTimestamp() + extension;
}

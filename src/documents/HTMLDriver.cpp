#include "documents/HTMLDriver.h"

#include "documents/EPUBStyles.h"
#include "documents/HtmlTextBlocks.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "documents/WebDocumentFiles.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
// The element with the most text among the page's main-content candidates.
HtmlElement mainContent(const HtmlDocument& page) {
  HtmlElement best;
  qsizetype bestSize = -1;
  for (const HtmlElement& candidate : page.select(QStringLiteral("article, main, [role=main]"))) {
    const qsizetype size = candidate.text().size();
    if (size > bestSize) {
      best = candidate;
      bestSize = size;
    }
  }
  return bestSize > 0 ? best : page.body();
}

// A local page's own stylesheets as one sheet scoped to its content, as a book's are. As a
// browser's file page does, it reads the stylesheets it links and names the pictures and fonts
// they name wherever they lie on the disk, by their place there (`../_static/` included): any
// file of its own folder, and elsewhere only files of those kinds. Nothing remote is read or named.
struct PageStyles {
  QString sheet;    // a <style> element, or empty
  QString classes;  // the scope classes of the section holding the content
};

PageStyles takePageStyles(HtmlDocument& page, const QString& folder, const HtmlElement& content) {
  const QString root = WebDocumentFiles::canonicalFolder(folder);
  if (root.isEmpty()) return {};
  // The sheets resolve their references as a book's do, from the root of the disk: a path is
  // absolute, without its leading "/".
  const QString base = QDir::cleanPath(folder).mid(1);
  const auto siteFile = [root](const QString& path) {
    return WebDocumentFiles::resolveForSite(root, QLatin1Char('/') + path);
  };
  EPUBStyles styles(
      [siteFile](const QString& path) -> std::optional<QString> {
        const Result<WebDocumentFiles::SiteFile> file = siteFile(path);
        if (!file || (!file->inFolder && file->kind != WebDocumentFiles::ShownKind::stylesheet)) return std::nullopt;
        QFile sheet(file->path);
        if (!sheet.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(sheet.readAll());
      },
      [siteFile](const QString& path) -> std::optional<QString> {
        if (!siteFile(path)) return std::nullopt;
        QUrl address;
        address.setPath(QLatin1Char('/') + path);
        return address.toString(QUrl::FullyEncoded);
      });
  styles.keepIdsAsWritten();
  const QStringList scopes = styles.takeDocumentSheets(page.root(), base);
  // Style attributes are read the same way: their pictures and fonts from the folder only.
  QList<HtmlElement> styled = content.select(QStringLiteral("[style]"));
  if (content.hasAttribute(QStringLiteral("style"))) styled.prepend(content);
  for (HtmlElement element : styled) {
    const QString rewritten = styles.styleAttribute(element.attribute(QStringLiteral("style")), base);
    if (rewritten.isEmpty()) element.removeAttribute(QStringLiteral("style"));
    else element.setAttribute(QStringLiteral("style"), rewritten);
  }
  PageStyles out;
  out.classes = scopes.join(QLatin1Char(' '));
  if (!styles.isEmpty()) {
    out.sheet = QStringLiteral("<style>") + ReaderPage::inlineSafe(styles.styleSheet()) + QStringLiteral("</style>\n");
  }
  return out;
}
}  // namespace

WebTextDriver::Contents HTMLDriver::contentsFrom(const HtmlElement& content, const QString& title,
                                                 const QString& docType, const QUrl& baseURL,
                                                 std::optional<QUrl> sourceFile,
                                                 const std::function<QString()>& bodyMarkup) {
  Contents contents;
  contents.title = title;
  contents.docType = docType;
  contents.baseURL = baseURL;
  contents.sourceFile = std::move(sourceFile);
  const HtmlTextBlocks text = HtmlTextBlocks::of(content, HtmlTextBlocks::HeadingIds::given);
  const TextChunks chunks = chunkTextBlocks(text.blocks);
  contents.pages = chunks.pages;
  for (const HtmlTextBlocks::Heading& heading : text.headings) {
    contents.sections << Section::make(heading.title, chunks.pageOfBlock(heading.block), heading.level, heading.anchor);
  }
  if (bodyMarkup) {
    contents.html = readerHTMLPage(bodyMarkup());
  } else {
    contents.html =
        readerHTMLPage(content.tagName() == QLatin1String("body") ? content.innerHtml() : content.outerHtml());
  }
  return contents;
}

Result<DocumentDriverPtr> HTMLDriver::openFile(const QString& path) {
  QFile file(path);
  const QFileInfo info(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("Could not read %1: %2").arg(info.fileName(), file.errorString()));
  }
  HtmlDocument page = HtmlDocument::parseBytes(file.readAll(), folderURL(info));
  // A captured article is held to the saved-page rules again when it is opened.
  const bool capturedArticle = !page.selectFirst(QStringLiteral("meta[name=tarnwick-source-url]")).isNull();
  HtmlSanitizer::sanitize(page, capturedArticle ? HtmlSanitizer::Policy::savedPage : HtmlSanitizer::Policy::reader);
  QString title = page.title();
  if (title.isEmpty()) title = info.completeBaseName();
  const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
  if (capturedArticle)
    return std::make_shared<HTMLDriver>(
        contentsFrom(page.body(), title, QStringLiteral("html"), folderURL(info), source));
  // A page of a site: its main content, without the site's navigation, search and chrome around
  // it, shown in its own styles as far as the reader's setting lets them.
  const HtmlElement content = mainContent(page);
  const PageStyles styles = takePageStyles(page, info.absolutePath(), content);
  Contents contents =
      contentsFrom(content, title, QStringLiteral("html"), folderURL(info), source, [&content, &styles] {
        const QString body = content.tagName() == QLatin1String("body") ? content.innerHtml() : content.outerHtml();
        return QStringLiteral("<body class=\"tw-html-page\">\n") + styles.sheet +
               QStringLiteral("<section class=\"tw-chapter %1\">\n<div class=\"tw-chapter-body\">\n")
                   .arg(styles.classes) +
               body + QStringLiteral("</div>\n</section>\n");
      });
  contents.sitePage = true;
  return std::make_shared<HTMLDriver>(std::move(contents));
}

DocumentDriverPtr HTMLDriver::fromCapture(const QString& readableHTML, const QUrl& fileURL, const QString& title) {
  const QFileInfo info(fileURL.toLocalFile());
  HtmlDocument page = HtmlDocument::parse(readableHTML, folderURL(info));
  HtmlSanitizer::sanitize(page, HtmlSanitizer::Policy::savedPage);
  QString resolvedTitle = title.trimmed();
  if (resolvedTitle.isEmpty()) resolvedTitle = page.title();
  if (resolvedTitle.isEmpty()) resolvedTitle = info.completeBaseName();
  return std::make_shared<HTMLDriver>(
      contentsFrom(page.body(), resolvedTitle, QStringLiteral("html"), folderURL(info), fileURL));
}

DocumentDriverPtr HTMLDriver::fromWebPage(const QByteArray& html, const QUrl& address) {
  HtmlDocument page = HtmlDocument::parseBytes(html, address);
  HtmlSanitizer::sanitize(page);
  QString title = page.title();
  if (title.isEmpty()) title = address.toString();
  return std::make_shared<HTMLDriver>(
      contentsFrom(mainContent(page), title, QStringLiteral("url_html"), address, std::nullopt));
}

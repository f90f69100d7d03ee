#include "documents/HTMLDriver.h"

#include "documents/HtmlTextBlocks.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

#include <QFile>
#include <QFileInfo>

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
}  // namespace

WebTextDriver::Contents HTMLDriver::contentsFrom(const HtmlElement& content, const QString& title,
                                                 const QString& docType, const QUrl& baseURL,
                                                 std::optional<QUrl> sourceFile) {
  Contents contents;
  contents.title = title;
  contents.docType = docType;
  contents.baseURL = baseURL;
  contents.sourceFile = std::move(sourceFile);
  const HtmlTextBlocks text = HtmlTextBlocks::of(content);
  const TextChunks chunks = chunkTextBlocks(text.blocks);
  contents.pages = chunks.pages;
  for (const HtmlTextBlocks::Heading& heading : text.headings) {
    contents.sections << Section::make(heading.title, chunks.pageOfBlock(heading.block), heading.level);
  }
  const QString body = content.tagName() == QLatin1String("body") ? content.innerHtml() : content.outerHtml();
  contents.html = readerHTMLPage(body);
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
  return std::make_shared<HTMLDriver>(contentsFrom(page.body(), title, QStringLiteral("html"), folderURL(info),
                                                   QUrl::fromLocalFile(info.absoluteFilePath())));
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

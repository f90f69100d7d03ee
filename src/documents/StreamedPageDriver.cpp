#include "documents/StreamedPageDriver.h"

#include "documents/DocumentTextFile.h"
#include "documents/WebTextDriver.h"

#include <QFileInfo>

StreamedPageDriver::StreamedPageDriver(QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : title_(std::move(title)), sourceFile_(std::move(sourceFile)) {
  web_.baseURL = std::move(baseURL);
}

void StreamedPageDriver::setPage(std::shared_ptr<const WindowedWebPage> page, PageTexts pages) {
  web_.stream = page;
  web_.blocks = page;
  // The page says which page is on screen and moves to a page itself: its height is guessed
  // until it is shown.
  web_.paging = WebDocumentContent::Paging::marked;
  web_.logicalPageCount = pages.size();
  page_ = std::move(page);
  pages_ = std::move(pages);
}

QByteArray StreamedPageDriver::pageHTML() const { return page_ ? page_->wholePage() : QByteArray(); }

QString StreamedPageDriver::text(int fromPage, int toPage) const {
  return joinPageTexts(pageCount(), fromPage, toPage, [this](int page) { return pages_.at(page); });
}

Result<StreamedPageDriver::File> StreamedPageDriver::readFile(const QString& path) {
  Result<QByteArray> bytes = readDocumentTextUtf8(path);
  if (!bytes) return std::unexpected(bytes.error());
  const QFileInfo info(path);
  return File{std::move(*bytes), info.completeBaseName(), WebTextDriver::folderURL(info),
              QUrl::fromLocalFile(info.absoluteFilePath())};
}

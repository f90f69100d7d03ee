#include "documents/StreamedPageDriver.h"

#include "documents/DocumentTextFile.h"
#include "documents/WebTextDriver.h"

#include <QFileInfo>

StreamedPageDriver::StreamedPageDriver(QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : title_(std::move(title)), sourceFile_(std::move(sourceFile)) {
  web_.baseURL = std::move(baseURL);
}

void StreamedPageDriver::setPage(std::shared_ptr<const WebPageStream> page, PageTexts pages) {
  web_.stream = std::move(page);
  web_.logicalPageCount = pages.size();
  pages_ = std::move(pages);
}

QByteArray StreamedPageDriver::pageHTML() const {
  QByteArray html;
  if (!web_.stream) return html;
  for (int i = 0; i < web_.stream->pieceCount(); ++i) html += web_.stream->piece(i);
  return html;
}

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

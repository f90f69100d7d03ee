#include "documents/WebTextDriver.h"

#include <QFileInfo>

WebTextDriver::WebTextDriver(Contents contents)
    : title_(std::move(contents.title)),
      docType_(std::move(contents.docType)),
      pages_(std::move(contents.pages)),
      sections_(std::move(contents.sections)),
      sourceFile_(std::move(contents.sourceFile)) {
  web_.html = std::move(contents.html);
  web_.baseURL = std::move(contents.baseURL);
  web_.logicalPageCount = static_cast<int>(pages_.size());
  web_.paging = contents.paging;
  web_.fixedPages = contents.fixedPages;
  web_.sitePage = contents.sitePage;
}

QUrl WebTextDriver::folderURL(const QFileInfo& file) {
  return QUrl::fromLocalFile(file.absolutePath() + QLatin1Char('/'));
}

QString WebTextDriver::text(int fromPage, int toPage) const {
  return joinPageTexts(pageCount(), fromPage, toPage, [this](int page) { return pages_.at(page); });
}

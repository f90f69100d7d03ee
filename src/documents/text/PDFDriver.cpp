#include "documents/text/PDFDriver.h"

#include "platform/pdf/PdfOpenAhead.h"

#include <QFileInfo>

namespace {
QList<Section> sectionsFromBookmarks(const QList<PdfOutlineItem>& outline) {
  QList<Section> sections;
  for (const PdfOutlineItem& item : outline) {
    if (item.pageIndex < 0) continue;
    sections.append(Section::make(item.title.trimmed(), item.pageIndex, item.level));
  }
  return sections;
}

// One for one: a line break inside a paragraph and a tab become spaces; "\n\n" stays.
QString readablePage(QString text) {
  const qsizetype length = text.size();
  QChar* data = text.data();
  for (qsizetype i = 0; i < length; ++i) {
    if (data[i] == u'\t') {
      data[i] = u' ';
    } else if (data[i] == u'\n') {
      const bool paragraphBreak = (i > 0 && data[i - 1] == u'\n') || (i + 1 < length && data[i + 1] == u'\n');
      if (!paragraphBreak) data[i] = u' ';
    }
  }
  return text;
}
}  // namespace

Result<std::shared_ptr<PDFDriver>> PDFDriver::open(const QString& path) {
  // A launch may have opened it already, with its first page's images decoded.
  if (std::optional<PdfDocument> ahead = PdfOpenAhead::take(path))
    return std::make_shared<PDFDriver>(std::move(*ahead));
  auto document = PdfDocument::open(path);
  if (!document) return std::unexpected(document.error());
  return std::make_shared<PDFDriver>(std::move(*document));
}

PDFDriver::PDFDriver(PdfDocument document)
    : document_(std::make_unique<PdfDocument>(std::move(document))),
      title_(QFileInfo(document_->filePath()).completeBaseName()) {}

QString PDFDriver::pageText(int index) const {
  if (index < 0 || index >= pageCount()) return {};
  {
    std::lock_guard lock(mutex_);
    if (extracted_.size() == pageCount()) return extracted_[index];
    if (auto found = memo_.constFind(index); found != memo_.constEnd()) return *found;
  }
  // Read outside the lock: another page's reader need not wait for this one.
  Result<QString> read = readEnginePageText(*document_, index);
  // Too slow to read on the window's thread: read again when asked from another, or extracted.
  if (!read && read.error().domain == QLatin1String(PdfDocument::errorDomain) &&
      read.error().code == PdfDocument::slowPageCode) {
    return {};
  }
  const QString text = std::move(read).value_or(QString());
  std::lock_guard lock(mutex_);
  memo_.insert(index, text);
  return text;
}

QString PDFDriver::enginePageText(const PdfDocument& document, int index) {
  return readEnginePageText(document, index).value_or(QString());
}

Result<QString> PDFDriver::readEnginePageText(const PdfDocument& document, int index) {
  auto text = document.pageText(index);
  if (!text) return text;
  qsizetype end = text->size();
  while (end > 0 && text->at(end - 1).isSpace()) --end;
  text->truncate(end);
  return text;
}

QString PDFDriver::text(int fromPage, int toPage) const {
  return joinPageTexts(pageCount(), fromPage, toPage, [this](int index) { return pageText(index); });
}

QString PDFDriver::readableText(int fromPage, int toPage) const {
  return joinPageTexts(pageCount(), fromPage, toPage, [this](int index) { return readablePage(pageText(index)); });
}

QList<Section> PDFDriver::outlineSections() const {
  std::call_once(bookmarksRead_, [this] {
    // The shown document stays free for drawing; it is read only when the file can no longer be
    // opened as it was.
    const auto own = PdfDocument::openForThisThread(document_->filePath());
    const bool same = own && own->pageCount() == document_->pageCount();
    bookmarks_ = sectionsFromBookmarks(same ? own->outline() : document_->outline());
  });
  if (!bookmarks_.isEmpty()) return bookmarks_;
  std::lock_guard lock(mutex_);
  return inferred_;
}

void PDFDriver::setExtractedPageTexts(const QStringList& texts) {
  if (texts.size() != pageCount()) return;
  std::lock_guard lock(mutex_);
  extracted_ = texts;
  memo_.clear();
}

void PDFDriver::setInferredSections(const QList<Section>& sections) {
  std::lock_guard lock(mutex_);
  inferred_ = sections;
}

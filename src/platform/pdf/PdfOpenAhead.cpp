#include "platform/pdf/PdfOpenAhead.h"

#include <QFileInfo>

namespace {
// The live one, for the viewer's open, which may run on any thread; also guards its document.
std::mutex pdfAheadMutex;
PdfOpenAhead* livePdfAhead = nullptr;
}  // namespace

PdfOpenAhead::PdfOpenAhead(const QString& path)
    : path_(QFileInfo(path).absoluteFilePath()), opened_(openedPromise_.get_future().share()) {
  {
    std::lock_guard lock(pdfAheadMutex);
    livePdfAhead = this;
  }
  thread_ = std::thread([this] { run(); });
}

PdfOpenAhead::~PdfOpenAhead() {
  release();
  // A launch that ends before its screen was known leaves the thread waiting for it.
  setWidestDrawing(0);
  thread_.join();
}

void PdfOpenAhead::setWidestDrawing(int devicePixels) {
  std::call_once(widestGiven_, [&] { widestPromise_.set_value(devicePixels); });
}

void PdfOpenAhead::release() {
  std::lock_guard lock(pdfAheadMutex);
  if (livePdfAhead == this) livePdfAhead = nullptr;
  document_.reset();
}

void PdfOpenAhead::run() {
  // Stamped before opening: a file written while it is read counts as changed.
  const QFileInfo before(path_);
  const qint64 size = before.size();
  const QDateTime modified = before.lastModified();
  std::optional<PdfPage> first;
  {
    Result<PdfDocument> document = PdfDocument::open(path_);
    if (document && document->pageCount() > 0) {
      if (Result<PdfPage> page = document->page(0)) first = *page;
    }
    std::lock_guard lock(pdfAheadMutex);
    if (document && livePdfAhead == this) document_ = *document;
    size_ = size;
    modified_ = modified;
  }
  openedPromise_.set_value();
  if (!first) return;
  const int widest = widestPromise_.get_future().get();
  const double pageWidth = first->size().width();
  // A page whose images cannot be read is left to the viewer, which says so when it draws it.
  if (widest > 0 && pageWidth > 0) (void)first->decodeImages(widest / pageWidth);
}

std::optional<PdfDocument> PdfOpenAhead::take(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  std::shared_future<void> opened;
  {
    std::lock_guard lock(pdfAheadMutex);
    if (!livePdfAhead || livePdfAhead->path_ != absolute) return std::nullopt;
    opened = livePdfAhead->opened_;
  }
  opened.wait();
  std::optional<PdfDocument> document;
  qint64 size = -1;
  QDateTime modified;
  {
    std::lock_guard lock(pdfAheadMutex);
    if (!livePdfAhead || livePdfAhead->path_ != absolute) return std::nullopt;
    document.swap(livePdfAhead->document_);
    size = livePdfAhead->size_;
    modified = livePdfAhead->modified_;
  }
  const QFileInfo now(absolute);
  if (!document || now.size() != size || now.lastModified() != modified) return std::nullopt;
  return document;
}

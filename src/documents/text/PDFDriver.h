#pragma once

#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "platform/pdf/PdfDocument.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>

// A local PDF file as a document: its pages, their text and its bookmarks.
//
// The proactive page analysis reads text off the main thread, so the page-text memo, the
// extracted texts and the inferred outline are guarded by one mutex; the engine document
// takes care of its own threads.
class PDFDriver : public DocumentDriver {
 public:
  static Result<std::shared_ptr<PDFDriver>> open(const QString& path);
  explicit PDFDriver(PdfDocument document);

  // The file name without its extension: metadata titles are too often junk.
  QString title() const override { return title_; }
  int pageCount() const override { return document_->pageCount(); }
  QString text(int fromPage, int toPage) const override;
  // The same pages with each soft line break and tab turned into a space, one character for
  // one, so that offsets into it are offsets into the engine's page text (the viewer finds
  // spoken words by them). Blank lines stay paragraph breaks.
  QString readableText(int fromPage, int toPage) const override;
  // The bookmarks; without bookmarks, the sections inferred from headings once they exist.
  // The bookmarks are read on the first call (resolving each one walks the page tree: a tenth
  // of a second on a long manual), through a document of that thread's own when it can, so
  // that the drawing of the first pages does not wait for the document.
  QList<Section> outlineSections() const override;
  bool outlineIsSlow() const override { return true; }
  PdfDocument* pdfDocument() const override { return document_.get(); }
  QString docType() const override { return QStringLiteral("pdf"); }
  std::optional<QUrl> sourceFileURL() const override { return QUrl::fromLocalFile(document_->filePath()); }

  // Page texts extracted in the background, one per page in order; used in place of asking
  // the engine. A list of another length is ignored.
  void setExtractedPageTexts(const QStringList& texts);
  // Sections inferred from the headings, for a document without bookmarks.
  void setInferredSections(const QList<Section>& sections);

  // The text of one page: extracted, remembered, or read now; "" when it cannot be read.
  QString pageText(int index) const;
  // A page's text as the engine gives it, trimmed at the end; "" when it cannot be read. The
  // background extraction reads pages the same way, so both give the same text.
  static QString enginePageText(const PdfDocument& document, int index);
  // The same, or why the page could not be read.
  static Result<QString> readEnginePageText(const PdfDocument& document, int index);

 private:
  std::unique_ptr<PdfDocument> document_;
  QString title_;
  mutable std::once_flag bookmarksRead_;
  mutable QList<Section> bookmarks_;

  mutable std::mutex mutex_;
  QStringList extracted_;
  QList<Section> inferred_;
  mutable QHash<int, QString> memo_;
};

#pragma once

#include "base/PageTexts.h"
#include "documents/Section.h"
#include "documents/WebDocumentContent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PdfDocument;

// One open document as the rest of the application sees it: a title, logical pages with
// their text, an outline and either a PDF or a web page to show. Every open makes a new
// driver object, since views compare driver identity to notice that the document changed.
//
// A driver is immutable after construction (the PDF document's annotations and form values
// excepted, which change on the main thread only); web drivers compute all page texts up
// front, so their reads are safe from any thread.
class DocumentDriver {
 public:
  virtual ~DocumentDriver() = default;

  // Display title, fixed at construction (the document id is derived from it); may be empty.
  virtual QString title() const = 0;
  // Logical pages: PDF pages, or text chunks of a web-shown document.
  virtual int pageCount() const = 0;
  // The texts of the 0-based inclusive page range, clamped to the document, joined by a
  // blank line; pages without text are skipped; "" when nothing is left.
  virtual QString text(int fromPage, int toPage) const = 0;
  // The cleaned text of the same range: what a reader sees, without layout artefacts.
  virtual QString readableText(int fromPage, int toPage) const = 0;
  // The outline in document order, possibly empty.
  virtual QList<Section> outlineSections() const = 0;
  // True when reading the outline can take long enough to hold up the first drawing, so that
  // it is asked for off the main thread only.
  virtual bool outlineIsSlow() const { return false; }
  // Set only by the PDF driver; the driver owns it.
  virtual PdfDocument* pdfDocument() const { return nullptr; }
  // Set by every web-shown document; it wins over pdfDocument in the viewer.
  virtual std::optional<WebDocumentContent> webDocument() const { return std::nullopt; }
  // "pdf", "epub", "html", "markdown", "txt", "docx", "csv", "code", "url_html", ...
  virtual QString docType() const = 0;
  // The local file it was built from, when there is one.
  virtual std::optional<QUrl> sourceFileURL() const { return std::nullopt; }
  // The page texts read a page at a time, on any thread, without the driver: given by drivers
  // that keep their file's bytes and make a page's text from them as quickly as a copy would
  // give it (plain text, CSV), so that what reads every page need not hold every text at once.
  // None for the others, whose texts come whole from the page-text extractor.
  virtual std::optional<PageTexts> pageTextReader() const { return std::nullopt; }

  // The shared rule for text(): clamp, skip blank pages, join with "\n\n".
  static QString joinPageTexts(int pageCount, int fromPage, int toPage, const std::function<QString(int)>& pageText);
  // Readable form of extracted text: words hyphenated at a line end are joined, soft line
  // breaks inside a paragraph become spaces (a blank line stays a paragraph break), and
  // runs of spaces and tabs collapse to one space.
  static QString cleanReadableText(const QString& text);
};

using DocumentDriverPtr = std::shared_ptr<DocumentDriver>;

#pragma once

#include "documents/DocumentDriver.h"

class QFileInfo;

// Base of every web-shown driver (EPUB, HTML, Markdown, text, DOCX, CSV, code): the page
// texts, the outline and the web page are all made at construction, so the driver is a
// plain immutable value that any thread may read.
class WebTextDriver : public DocumentDriver {
 public:
  struct Contents {
    QString title;
    QString docType;
    QStringList pages;  // rendered plain text, one entry per logical page
    QList<Section> sections;
    QString html;  // the whole page
    QUrl baseURL;
    std::optional<QUrl> sourceFile;
    WebDocumentContent::Paging paging = WebDocumentContent::Paging::sliced;
    bool fixedPages = false;
    bool sitePage = false;
  };

  explicit WebTextDriver(Contents contents);

  // The address of a file's folder, ending in "/": the base its relative links and images
  // resolve against.
  static QUrl folderURL(const QFileInfo& file);

  QString title() const override { return title_; }
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  QString text(int fromPage, int toPage) const override;
  // A web page's text is already what the page shows, so it is its own readable form.
  QString readableText(int fromPage, int toPage) const override { return text(fromPage, toPage); }
  QList<Section> outlineSections() const override { return sections_; }
  std::optional<WebDocumentContent> webDocument() const override { return web_; }
  QString docType() const override { return docType_; }
  std::optional<QUrl> sourceFileURL() const override { return sourceFile_; }

  const QStringList& pageTexts() const { return pages_; }

 private:
  QString title_;
  QString docType_;
  QStringList pages_;
  QList<Section> sections_;
  WebDocumentContent web_;
  std::optional<QUrl> sourceFile_;
};

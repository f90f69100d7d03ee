#pragma once

#include "documents/DocumentDriver.h"
#include "documents/WindowedWebPage.h"

// Base of the drivers that keep a file as its bytes and show it a window at a time (plain text,
// CSV): the title, the source file and the page content they share; the page texts are already
// what the page shows, so they are their own readable form.
class StreamedPageDriver : public DocumentDriver {
 public:
  QString title() const override { return title_; }
  QString readableText(int fromPage, int toPage) const override { return text(fromPage, toPage); }
  QList<Section> outlineSections() const override { return {}; }
  std::optional<WebDocumentContent> webDocument() const override { return web_; }
  std::optional<QUrl> sourceFileURL() const override { return sourceFile_; }
  std::optional<PageTexts> pageTextReader() const override { return pages_; }
  int pageCount() const override { return pages_.size(); }
  QString text(int fromPage, int toPage) const override;

  // The page's HTML as it would be with every block shown.
  QByteArray pageHTML() const;

 protected:
  StreamedPageDriver(QString title, QUrl baseURL, std::optional<QUrl> sourceFile);
  // Set once by the subclass's constructor: the page, and the page texts read from what the
  // subclass keeps.
  void setPage(std::shared_ptr<const WindowedWebPage> page, PageTexts pages);
  // A driver of the file at `path` (its UTF-8 text), titled with the file's name without its
  // extension.
  template <class Driver>
  static Result<DocumentDriverPtr> openAs(const QString& path) {
    Result<File> file = readFile(path);
    if (!file) return std::unexpected(file.error());
    return std::make_shared<Driver>(std::move(file->bytes), file->title, file->baseURL, file->sourceFile);
  }

 private:
  struct File {
    QByteArray bytes;
    QString title;
    QUrl baseURL;
    QUrl sourceFile;
  };
  static Result<File> readFile(const QString& path);

  QString title_;
  std::optional<QUrl> sourceFile_;
  WebDocumentContent web_;
  std::shared_ptr<const WindowedWebPage> page_;
  PageTexts pages_;
};

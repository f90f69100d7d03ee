#pragma once

#include "base/Error.h"
#include "documents/StreamedPageDriver.h"

#include <QByteArray>

#include <memory>

// A plain text file (docType "txt"), held once as its UTF-8 bytes: paragraphs are the runs of
// lines between blank lines, trimmed; pages are about 3000 bytes of paragraphs (a longer
// paragraph is cut at a line break or space), their texts read from the bytes when asked for;
// the page shows each paragraph escaped in a <p> block with its line breaks kept, a page in an
// element of its own, and holds only the blocks of pages near its window, so a file of many
// megabytes shows its first screen at once and the web view never holds it whole. "#" and "*"
// stay text; there is no outline. Any thread may read it.
class PlainTextDriver : public StreamedPageDriver {
 public:
  static constexpr qsizetype pageTarget = 3000;  // bytes of text per page

  struct Layout;

  PlainTextDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile);
  ~PlainTextDriver() override;

  // The title is the file name without its extension.
  static Result<DocumentDriverPtr> openFile(const QString& path);

  QString docType() const override { return QStringLiteral("txt"); }

 private:
  std::shared_ptr<const Layout> layout_;
};

#pragma once

#include "base/Error.h"
#include "documents/StreamedPageDriver.h"

#include <QByteArray>

#include <memory>

// Comma-separated values shown as one table whose first row is the header; each logical page
// holds 50 rows (the header counts as a row of the first page). The file is held once, as its
// UTF-8 bytes with where each row starts: a page's rows are read from them when asked for, and
// the table holds only the blocks of pages near its window, so a sheet of hundreds of thousands
// of rows shows its first screen at once and the web view never holds it whole. Any thread may
// read it.
class CSVDriver : public StreamedPageDriver {
 public:
  static constexpr int kRowsPerPage = 50;

  struct Source {
    QString text;
    QString title;
    QUrl baseURL;
    std::optional<QUrl> sourceFile;
  };
  struct Layout;

  explicit CSVDriver(const Source& source);
  CSVDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile);
  ~CSVDriver() override;

  // A .csv file (or a saved sheet snapshot); the title is the file name without extension.
  static Result<DocumentDriverPtr> openFile(const QString& path);

  QString docType() const override { return QStringLiteral("csv"); }

  qsizetype rowCount() const;

 private:
  std::shared_ptr<const Layout> layout_;
};

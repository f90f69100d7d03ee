#pragma once

#include "base/Error.h"
#include "documents/WebTextDriver.h"

// Comma-separated values shown as one table whose first row is the header; each logical page
// holds 50 rows (the header counts as a row of the first page).
class CSVDriver : public WebTextDriver {
 public:
  static constexpr int kRowsPerPage = 50;

  struct Source {
    QString text;
    QString title;
    QUrl baseURL;
    std::optional<QUrl> sourceFile;
  };

  explicit CSVDriver(const Source& source);

  // A .csv file (or a saved sheet snapshot); the title is the file name without extension.
  static Result<DocumentDriverPtr> openFile(const QString& path);

  const QList<QStringList>& rows() const { return rows_; }

 private:
  CSVDriver(const Source& source, QList<QStringList> rows);

  QList<QStringList> rows_;
};

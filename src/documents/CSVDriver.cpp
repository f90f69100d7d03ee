#include "documents/CSVDriver.h"

#include "documents/CsvCodec.h"
#include "documents/DocumentTextFile.h"
#include "documents/ReaderPage.h"

#include <QFileInfo>

#include <algorithm>

namespace {

void appendRow(QString& html, const QStringList& row, qsizetype columns, const QString& cell) {
  html += QStringLiteral("<tr>");
  for (qsizetype c = 0; c < columns; ++c) {
    html += QLatin1Char('<') + cell + QLatin1Char('>') + (c < row.size() ? row[c].toHtmlEscaped() : QString()) +
            QStringLiteral("</") + cell + QLatin1Char('>');
  }
  html += QStringLiteral("</tr>\n");
}

QString tableBody(const QList<QStringList>& rows) {
  qsizetype columns = 0;
  for (const QStringList& row : rows) columns = std::max(columns, row.size());
  // Short rows are padded so every column lines up.
  QString html = QStringLiteral("<body class=\"tw-csv-page\">\n<table class=\"tw-csv\">\n");
  if (!rows.isEmpty()) {
    html += QStringLiteral("<thead>");
    appendRow(html, rows.first(), columns, QStringLiteral("th"));
    html += QStringLiteral("</thead>\n<tbody>\n");
    for (qsizetype r = 1; r < rows.size(); ++r) appendRow(html, rows[r], columns, QStringLiteral("td"));
    html += QStringLiteral("</tbody>\n");
  }
  html += QStringLiteral("</table>\n");
  return html;
}

}  // namespace

CSVDriver::CSVDriver(const Source& source) : CSVDriver(source, parseCSV(source.text)) {}

CSVDriver::CSVDriver(const Source& source, QList<QStringList> rows)
    : WebTextDriver([&] {
        Contents contents;
        contents.title = source.title;
        contents.docType = QStringLiteral("csv");
        const qsizetype pages = std::max<qsizetype>(1, (rows.size() + kRowsPerPage - 1) / kRowsPerPage);
        for (qsizetype page = 0; page < pages; ++page) {
          QString text = serializeCSV(rows.mid(page * kRowsPerPage, kRowsPerPage));
          if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
          contents.pages << text;
        }
        contents.html = readerHTMLPage(tableBody(rows));
        contents.baseURL = source.baseURL;
        contents.sourceFile = source.sourceFile;
        return contents;
      }()),
      rows_(std::move(rows)) {}

Result<DocumentDriverPtr> CSVDriver::openFile(const QString& path) {
  const auto text = readDocumentTextFile(path);
  if (!text) return std::unexpected(text.error());
  const QFileInfo info(path);
  return std::make_shared<CSVDriver>(Source{
      .text = *text,
      .title = info.completeBaseName(),
      .baseURL = folderURL(info),
      .sourceFile = QUrl::fromLocalFile(info.absoluteFilePath()),
  });
}

#include "documents/CSVDriver.h"

#include "documents/CsvCodec.h"
#include "documents/ReaderPage.h"

#include <algorithm>
#include <vector>

struct CSVDriver::Layout : WindowedWebPage {
  QByteArray bytes;
  // Row r is bytes [rowStarts[r], rowStarts[r + 1]), its line end included.
  std::vector<qsizetype> rowStarts{0};
  qsizetype columns = 0;
  QByteArray columnWidths;  // the table's <colgroup>, from a sample of its rows
  qsizetype tableWidth = 0;  // their sum, in characters

  qsizetype rowCount() const { return qsizetype(rowStarts.size()) - 1; }
  int pageCount() const { return int(std::max<qsizetype>(1, (rowCount() + kRowsPerPage - 1) / kRowsPerPage)); }
  QString pageText(int page) const;
  QList<QStringList> rows(qsizetype first, qsizetype count) const;
  void findRows();
  void measureColumns();
  // The rows of a page that stand in the table's body: the header row is the table's head.
  std::pair<qsizetype, qsizetype> bodyRows(int page) const;

  int pages() const override { return pageCount(); }
  qsizetype pageBytes(int page) const override;
  qsizetype pageUnits(int page) const override { return bodyRows(page).second; }
  QByteArray pageMarkup(int page, const QByteArray& attributes) const override;
  QByteArray bodyStart() const override;
  QByteArray bodyEnd() const override;
  QByteArray spacerMarkup(const QByteArray& attributes) const override;
  QStringList findTexts(int page) const override;
};

void CSVDriver::Layout::findRows() {
  // The same walk as parseCSV, keeping only where rows end and how many fields they have, so
  // that parsing any run of whole rows gives exactly the rows the whole text gives.
  const qsizetype size = bytes.size();
  const char* data = bytes.constData();
  bool inQuotes = false;
  bool fieldStarted = false;
  qsizetype commas = 0;
  const auto endRow = [&](qsizetype next) {
    columns = std::max(columns, commas + 1);
    rowStarts.push_back(next);
    fieldStarted = false;
    commas = 0;
  };
  for (qsizetype i = 0; i < size; ++i) {
    const char c = data[i];
    if (inQuotes) {
      if (c == '"') {
        if (i + 1 < size && data[i + 1] == '"') {
          ++i;
        } else {
          inQuotes = false;
        }
      }
      continue;
    }
    if (c == '"' && !fieldStarted) {
      inQuotes = true;
      fieldStarted = true;
    } else if (c == ',') {
      ++commas;
      fieldStarted = false;
    } else if (c == '\n') {
      endRow(i + 1);
    } else if (c == '\r') {
      if (i + 1 < size && data[i + 1] == '\n') ++i;
      endRow(i + 1);
    } else {
      fieldStarted = true;
    }
  }
  if (fieldStarted || commas > 0) endRow(size);
}

QList<QStringList> CSVDriver::Layout::rows(qsizetype first, qsizetype count) const {
  first = std::clamp<qsizetype>(first, 0, rowCount());
  const qsizetype last = std::clamp<qsizetype>(first + count, first, rowCount());
  if (last == first) return {};
  const qsizetype start = rowStarts[size_t(first)];
  return parseCSV(QString::fromUtf8(QByteArrayView(bytes).sliced(start, rowStarts[size_t(last)] - start)));
}

QString CSVDriver::Layout::pageText(int page) const {
  QString text = serializeCSV(rows(qsizetype(page) * kRowsPerPage, kRowsPerPage));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  // Rows of empty cells leave a page without text, as every driver gives it.
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })) return {};
  return text;
}

namespace {
void appendRow(QString& html, const QStringList& row, qsizetype columns, const QString& cell) {
  html += QStringLiteral("<tr>");
  for (qsizetype c = 0; c < columns; ++c) {
    html += QLatin1Char('<') + cell + QLatin1Char('>') + (c < row.size() ? row[c].toHtmlEscaped() : QString()) +
            QStringLiteral("</") + cell + QLatin1Char('>');
  }
  html += QStringLiteral("</tr>\n");
}

// The widest line of a cell, in characters.
qsizetype widestLine(const QString& cell) {
  qsizetype widest = 0;
  for (const QStringView line : QStringView(cell).split(QLatin1Char('\n'))) widest = std::max(widest, line.size());
  return widest;
}
}  // namespace

std::pair<qsizetype, qsizetype> CSVDriver::Layout::bodyRows(int page) const {
  const qsizetype first = std::max<qsizetype>(qsizetype(page) * kRowsPerPage, 1);
  const qsizetype end = std::min<qsizetype>(qsizetype(page + 1) * kRowsPerPage, rowCount());
  return {first, std::max<qsizetype>(end - first, 0)};
}

qsizetype CSVDriver::Layout::pageBytes(int page) const {
  const qsizetype first = std::min<qsizetype>(qsizetype(page) * kRowsPerPage, rowCount());
  const qsizetype end = std::min<qsizetype>(first + kRowsPerPage, rowCount());
  return rowStarts[size_t(end)] - rowStarts[size_t(first)];
}

// The columns keep one width however many rows the page holds at a time: each as wide as the
// widest line of its cells in a sample of the rows (the first thousands, then rows spread over
// the rest), within bounds; longer lines wrap.
void CSVDriver::Layout::measureColumns() {
  if (columns == 0) return;
  constexpr qsizetype sampled = 2000;
  constexpr qsizetype widest = 40;
  std::vector<qsizetype> widths(size_t(columns), 3);
  const auto measure = [&](qsizetype first, qsizetype count) {
    for (const QStringList& row : rows(first, count)) {
      for (qsizetype c = 0; c < std::min(columns, row.size()); ++c) {
        widths[size_t(c)] = std::clamp(widestLine(row[c]), widths[size_t(c)], widest);
      }
    }
  };
  measure(0, sampled);
  const qsizetype step = std::max<qsizetype>(sampled, rowCount() / 64);
  for (qsizetype first = sampled; first < rowCount(); first += step) measure(first, 16);
  qsizetype total = 0;
  columnWidths = "<colgroup>";
  for (const qsizetype width : widths) {
    // Room for the cell's padding beside its letters.
    columnWidths += "<col style=\"width: " + QByteArray::number(width + 3) + "ch\">";
    total += width + 3;
  }
  columnWidths += "</colgroup>\n";
  tableWidth = total;
}

QByteArray CSVDriver::Layout::bodyStart() const {
  // A guess at a row's height (13 px type, 1.4 lines, a line each); the page corrects it by
  // what it measures.
  QString html = QStringLiteral("<body class=\"tw-csv-page\"") + QString::fromUtf8(windowAttributes(22)) +
                 QStringLiteral(">\n<table class=\"tw-csv tw-window\"");
  if (columns > 0) {
    html += QStringLiteral(" style=\"width: %1ch\">\n").arg(tableWidth) + QString::fromUtf8(columnWidths);
  } else {
    html += QStringLiteral(">\n");
  }
  if (rowCount() > 0) {
    html += QStringLiteral("<thead>");
    appendRow(html, rows(0, 1).value(0), columns, QStringLiteral("th"));
    html += QStringLiteral("</thead>\n");
  }
  return html.toUtf8();
}

QByteArray CSVDriver::Layout::bodyEnd() const { return "</table>\n" + ReaderPage::pageEnd().toUtf8(); }

QByteArray CSVDriver::Layout::spacerMarkup(const QByteArray& attributes) const {
  return "<tbody" + attributes + "><tr><td colspan=\"" + QByteArray::number(std::max<qsizetype>(columns, 1)) +
         "\"></td></tr></tbody>\n";
}

// Short rows are padded so every column lines up.
QByteArray CSVDriver::Layout::pageMarkup(int page, const QByteArray& attributes) const {
  QString html = QStringLiteral("<tbody") + QString::fromUtf8(attributes) + QStringLiteral(">\n");
  const auto [first, count] = bodyRows(page);
  for (const QStringList& row : rows(first, count)) appendRow(html, row, columns, QStringLiteral("td"));
  html += QStringLiteral("</tbody>\n");
  return html.toUtf8();
}

QStringList CSVDriver::Layout::findTexts(int page) const {
  QStringList cells;
  if (page < 0 || page >= pageCount()) return cells;
  for (const QStringList& row : rows(qsizetype(page) * kRowsPerPage, kRowsPerPage)) cells += row;
  return cells;
}

CSVDriver::CSVDriver(const Source& source)
    : CSVDriver(source.text.toUtf8(), source.title, source.baseURL, source.sourceFile) {}

CSVDriver::CSVDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : StreamedPageDriver(std::move(title), std::move(baseURL), std::move(sourceFile)) {
  auto layout = std::make_shared<Layout>();
  layout->bytes = std::move(utf8);
  layout->findRows();
  layout->measureColumns();
  layout->cutBlocks();
  layout_ = layout;
  setPage(layout_, PageTexts(layout_->pageCount(), [layout](int page) { return layout->pageText(page); }));
}

CSVDriver::~CSVDriver() = default;

Result<DocumentDriverPtr> CSVDriver::openFile(const QString& path) { return openAs<CSVDriver>(path); }

qsizetype CSVDriver::rowCount() const { return layout_->rowCount(); }

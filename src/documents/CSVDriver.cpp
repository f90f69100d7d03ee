#include "documents/CSVDriver.h"

#include "documents/CsvCodec.h"
#include "documents/ReaderPage.h"

#include <algorithm>
#include <thread>
#include <vector>

struct CSVDriver::Layout {
  QByteArray bytes;
  // Row r is bytes [rowStarts[r], rowStarts[r + 1]), its line end included.
  std::vector<qsizetype> rowStarts{0};
  qsizetype columns = 0;
  std::vector<qsizetype> pieceSizes;  // measured once, by making each piece
  void measurePieces();

  qsizetype rowCount() const { return qsizetype(rowStarts.size()) - 1; }
  int pageCount() const { return int(std::max<qsizetype>(1, (rowCount() + kRowsPerPage - 1) / kRowsPerPage)); }
  QString pageText(int page) const;
  QList<QStringList> rows(qsizetype first, qsizetype count) const;
  void findRows();
  int pieceCount() const;
  QByteArray piece(int index) const;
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
}  // namespace

// The head and the table's header first, then the body rows a thousand at a time, then the end.
// Short rows are padded so every column lines up.
int CSVDriver::Layout::pieceCount() const {
  const qsizetype bodyRows = std::max<qsizetype>(0, rowCount() - 1);
  return int((bodyRows + rowsPerPiece - 1) / rowsPerPiece) + 2;
}

QByteArray CSVDriver::Layout::piece(int index) const {
  const int count = pieceCount();
  QString html;
  if (index <= 0) {
    html = ReaderPage::pageStart() + QStringLiteral("<body class=\"tw-csv-page\">\n<table class=\"tw-csv\">\n");
    if (rowCount() > 0) {
      html += QStringLiteral("<thead>");
      appendRow(html, rows(0, 1).value(0), columns, QStringLiteral("th"));
      html += QStringLiteral("</thead>\n<tbody>\n");
    }
  } else if (index >= count - 1) {
    if (rowCount() > 0) html += QStringLiteral("</tbody>\n");
    html += QStringLiteral("</table>\n") + ReaderPage::pageEnd();
  } else {
    for (const QStringList& row : rows(1 + qsizetype(index - 1) * rowsPerPiece, rowsPerPiece)) {
      appendRow(html, row, columns, QStringLiteral("td"));
    }
  }
  return html.toUtf8();
}

void CSVDriver::Layout::measurePieces() {
  // Making every piece is most of opening a large table, and the first screen waits for it: a
  // long table is measured on a few threads, each taking a contiguous run of pieces.
  const int count = pieceCount();
  pieceSizes.assign(size_t(count), 0);
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  const int threads = std::clamp(std::min(cores, count / 16), 1, 4);
  const auto measure = [this, count, threads](int block) {
    const int end = int(qint64(count) * (block + 1) / threads);
    for (int i = int(qint64(count) * block / threads); i < end; ++i) pieceSizes[size_t(i)] = piece(i).size();
  };
  std::vector<std::jthread> workers;
  for (int block = 1; block < threads; ++block) workers.emplace_back(measure, block);
  measure(0);
}

namespace {
class CSVPage : public WebPageStream {
 public:
  explicit CSVPage(std::shared_ptr<const CSVDriver::Layout> layout) : layout_(std::move(layout)) {}
  int pieceCount() const override { return layout_->pieceCount(); }
  QByteArray piece(int index) const override { return layout_->piece(index); }
  qint64 pieceSize(int index) const override { return layout_->pieceSizes.at(size_t(index)); }

 private:
  std::shared_ptr<const CSVDriver::Layout> layout_;
};
}  // namespace

CSVDriver::CSVDriver(const Source& source)
    : CSVDriver(source.text.toUtf8(), source.title, source.baseURL, source.sourceFile) {}

CSVDriver::CSVDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : StreamedPageDriver(std::move(title), std::move(baseURL), std::move(sourceFile)) {
  auto layout = std::make_shared<Layout>();
  layout->bytes = std::move(utf8);
  layout->findRows();
  layout->measurePieces();
  layout_ = layout;
  setPage(std::make_shared<CSVPage>(layout_),
          PageTexts(layout_->pageCount(), [layout](int page) { return layout->pageText(page); }));
}

CSVDriver::~CSVDriver() = default;

Result<DocumentDriverPtr> CSVDriver::openFile(const QString& path) { return openAs<CSVDriver>(path); }

qsizetype CSVDriver::rowCount() const { return layout_->rowCount(); }

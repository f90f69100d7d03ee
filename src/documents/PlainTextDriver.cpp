#include "documents/PlainTextDriver.h"

#include "documents/ReaderPage.h"

#include <vector>

namespace {

struct ByteRange {
  qsizetype start = 0;
  qsizetype length = 0;
  // Of a paragraph longer than a page, cut: it runs on into the next piece, or on from the one
  // before.
  bool runsOn = false;
  bool runsFrom = false;
};

bool isBlankByte(char c) { return c == ' ' || c == '\t'; }
bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

ByteRange trimmedBytes(const QByteArray& bytes, qsizetype start, qsizetype end) {
  while (start < end && isSpaceByte(bytes[start])) ++start;
  while (end > start && isSpaceByte(bytes[end - 1])) --end;
  return {start, end - start};
}

// CR LF and a lone CR become LF, in place.
void normalizeLineEnds(QByteArray& bytes) {
  if (!bytes.contains('\r')) return;
  char* data = bytes.data();
  qsizetype out = 0;
  const qsizetype size = bytes.size();
  for (qsizetype in = 0; in < size; ++in) {
    if (data[in] == '\r') {
      data[out++] = '\n';
      if (in + 1 < size && data[in + 1] == '\n') ++in;
    } else {
      data[out++] = data[in];
    }
  }
  bytes.truncate(out);
}

void appendEscapedText(QByteArray& html, QByteArrayView text) {
  for (const char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\n': html += "<br>\n"; break;
      default: html += c;
    }
  }
}

}  // namespace

struct PlainTextDriver::Layout : WindowedWebPage {
  QByteArray bytes;
  std::vector<ByteRange> paragraphs;
  // The pieces of the page texts in order (a paragraph, or part of a long one); page p is made
  // of pieces [pageStarts[p], pageStarts[p + 1]).
  std::vector<ByteRange> pieces;
  std::vector<qsizetype> pageStarts;

  int pageCount() const { return int(pageStarts.size()) - 1; }
  QString pageText(int page) const;

  void findParagraphs();
  void cutPages();

  int pages() const override { return pageCount(); }
  qsizetype pageBytes(int page) const override;
  QByteArray pageMarkup(int page, const QByteArray& attributes) const override;
  QByteArray bodyStart() const override;
  QByteArray bodyEnd() const override { return "</div>\n" + ReaderPage::pageEnd().toUtf8(); }
  QByteArray spacerMarkup(const QByteArray& attributes) const override { return "<div" + attributes + "></div>\n"; }
  QStringList findTexts(int page) const override;
};

void PlainTextDriver::Layout::findParagraphs() {
  // Paragraphs are separated by lines holding nothing but spaces and tabs.
  const qsizetype size = bytes.size();
  qsizetype open = -1;
  qsizetype openEnd = 0;
  const auto close = [&] {
    if (open < 0) return;
    const ByteRange paragraph = trimmedBytes(bytes, open, openEnd);
    if (paragraph.length > 0) paragraphs.push_back(paragraph);
    open = -1;
  };
  qsizetype line = 0;
  while (line <= size) {
    qsizetype end = bytes.indexOf('\n', line);
    if (end < 0) end = size;
    bool blank = true;
    for (qsizetype i = line; i < end && blank; ++i) blank = isBlankByte(bytes[i]);
    if (blank) {
      close();
    } else {
      if (open < 0) open = line;
      openEnd = end;
    }
    line = end + 1;
  }
  close();
}

void PlainTextDriver::Layout::cutPages() {
  const qsizetype target = pageTarget;
  qsizetype filled = 0;
  pageStarts.push_back(0);
  const auto addPiece = [&](ByteRange piece) {
    if (piece.length == 0) return;
    if (filled > 0 && filled + piece.length > target) {
      pageStarts.push_back(qsizetype(pieces.size()));
      filled = 0;
    }
    pieces.push_back(piece);
    filled += piece.length + 2;
  };
  for (const ByteRange& paragraph : paragraphs) {
    // A paragraph longer than a page is cut at its last line break, else its last space, in the
    // second half of each page's worth; else where a character starts.
    qsizetype start = paragraph.start;
    const qsizetype end = paragraph.start + paragraph.length;
    while (end - start > target) {
      const qsizetype limit = start + target;
      qsizetype cut = bytes.lastIndexOf('\n', limit);
      if (cut <= start + target / 2) cut = bytes.lastIndexOf(' ', limit);
      if (cut <= start + target / 2) {
        cut = limit;
        while (cut > start && (uchar(bytes[cut]) & 0xC0) == 0x80) --cut;
      }
      ByteRange piece = trimmedBytes(bytes, start, cut);
      piece.runsOn = true;
      piece.runsFrom = start > paragraph.start;
      addPiece(piece);
      start = cut;
    }
    ByteRange last = trimmedBytes(bytes, start, end);
    last.runsFrom = start > paragraph.start;
    addPiece(last);
  }
  pageStarts.push_back(qsizetype(pieces.size()));
}

QString PlainTextDriver::Layout::pageText(int page) const {
  QByteArray text;
  for (qsizetype i = pageStarts[size_t(page)]; i < pageStarts[size_t(page) + 1]; ++i) {
    if (!text.isEmpty()) text += "\n\n";
    const ByteRange& piece = pieces[size_t(i)];
    text += QByteArrayView(bytes).sliced(piece.start, piece.length);
  }
  return QString::fromUtf8(text);
}

qsizetype PlainTextDriver::Layout::pageBytes(int page) const {
  qsizetype size = 0;
  for (qsizetype i = pageStarts[size_t(page)]; i < pageStarts[size_t(page) + 1]; ++i) size += pieces[size_t(i)].length;
  return size;
}

QByteArray PlainTextDriver::Layout::pageMarkup(int page, const QByteArray& attributes) const {
  QByteArray html = "<div class=\"tw-page\"" + attributes + ">\n";
  html.reserve(pageBytes(page) + pageBytes(page) / 4 + 64);
  for (qsizetype i = pageStarts[size_t(page)]; i < pageStarts[size_t(page) + 1]; ++i) {
    const ByteRange& piece = pieces[size_t(i)];
    // The parts of a paragraph cut at a page's end meet without a paragraph's gap.
    if (piece.runsOn || piece.runsFrom) {
      html += QByteArray("<p class=\"") + (piece.runsFrom ? "tw-runs-from" : "") +
              (piece.runsOn && piece.runsFrom ? " " : "") + (piece.runsOn ? "tw-runs-on" : "") + "\">";
    } else {
      html += "<p>";
    }
    appendEscapedText(html, QByteArrayView(bytes).sliced(piece.start, piece.length));
    html += "</p>\n";
  }
  return html + "</div>\n";
}

QByteArray PlainTextDriver::Layout::bodyStart() const {
  // A guess at a byte's height in the reader's column (17 px type, 1.6 lines, some 80 letters a
  // line); the page corrects it by what it measures.
  return "<body class=\"tw-text-page\"" + windowAttributes(0.34) + ">\n<div class=\"tw-window\">\n";
}

QStringList PlainTextDriver::Layout::findTexts(int page) const {
  QStringList texts;
  if (page < 0 || page >= pageCount()) return texts;
  for (qsizetype i = pageStarts[size_t(page)]; i < pageStarts[size_t(page) + 1]; ++i) {
    const ByteRange& piece = pieces[size_t(i)];
    texts << QString::fromUtf8(QByteArrayView(bytes).sliced(piece.start, piece.length));
  }
  return texts;
}

PlainTextDriver::PlainTextDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : StreamedPageDriver(std::move(title), std::move(baseURL), std::move(sourceFile)) {
  auto layout = std::make_shared<Layout>();
  layout->bytes = std::move(utf8);
  normalizeLineEnds(layout->bytes);
  layout->findParagraphs();
  layout->cutPages();
  layout->cutBlocks();
  layout_ = layout;
  setPage(layout_, PageTexts(layout_->pageCount(), [layout](int page) { return layout->pageText(page); }));
}

PlainTextDriver::~PlainTextDriver() = default;

Result<DocumentDriverPtr> PlainTextDriver::openFile(const QString& path) { return openAs<PlainTextDriver>(path); }

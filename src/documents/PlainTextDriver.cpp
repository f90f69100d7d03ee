#include "documents/PlainTextDriver.h"

#include "documents/ReaderPage.h"

#include <cstring>
#include <vector>

namespace {

struct ByteRange {
  qsizetype start = 0;
  qsizetype length = 0;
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

qsizetype countOf(QByteArrayView text, char c) {
  qsizetype count = 0;
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); (at = static_cast<const char*>(std::memchr(at, c, size_t(end - at)))); ++at) {
    ++count;
  }
  return count;
}

// How long appendEscapedText makes the text. Every paragraph of a file is measured as it opens,
// and the first screen waits for it: a search for each character that grows is many times
// quicker over a long text than testing every byte against them all.
qsizetype escapedLength(QByteArrayView text) {
  return text.size() + 4 * countOf(text, '&') + 3 * (countOf(text, '<') + countOf(text, '>')) + 5 * countOf(text, '"') +
         4 * countOf(text, '\n');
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

struct PlainTextDriver::Layout {
  QByteArray bytes;
  std::vector<ByteRange> paragraphs;
  // The pieces of the page texts in order (a paragraph, or part of a long one); page p is made
  // of pieces [pageStarts[p], pageStarts[p + 1]).
  std::vector<ByteRange> pieces;
  std::vector<qsizetype> pageStarts;
  // The page's paragraph pieces: piece i (from 1) holds paragraphs [paragraphStarts[i - 1],
  // paragraphStarts[i]).
  std::vector<qsizetype> paragraphStarts;
  std::vector<qsizetype> pieceSizes;  // of the page's pieces, the head and the end included

  int pageCount() const { return int(pageStarts.size()) - 1; }
  QString pageText(int page) const;
  QByteArray pagePiece(int index) const;
  int pagePieceCount() const { return int(paragraphStarts.size()) + 1; }

  void findParagraphs();
  void cutPages();
  void groupPieces();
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
      addPiece(trimmedBytes(bytes, start, cut));
      start = cut;
    }
    addPiece(trimmedBytes(bytes, start, end));
  }
  pageStarts.push_back(qsizetype(pieces.size()));
}

void PlainTextDriver::Layout::groupPieces() {
  qsizetype held = 0;
  for (qsizetype i = 0; i < qsizetype(paragraphs.size()); ++i) {
    held += paragraphs[size_t(i)].length;
    if (held >= pieceTarget) {
      paragraphStarts.push_back(i + 1);
      held = 0;
    }
  }
  if (held > 0 || paragraphStarts.empty()) paragraphStarts.push_back(qsizetype(paragraphs.size()));
  paragraphStarts.insert(paragraphStarts.begin(), 0);
  pieceSizes.push_back(ReaderPage::pageStart().toUtf8().size());
  for (size_t i = 1; i < paragraphStarts.size(); ++i) {
    qsizetype size = 0;
    for (qsizetype p = paragraphStarts[i - 1]; p < paragraphStarts[i]; ++p) {
      const ByteRange& paragraph = paragraphs[size_t(p)];
      size += 8 + escapedLength(QByteArrayView(bytes).sliced(paragraph.start, paragraph.length));
    }
    pieceSizes.push_back(size);
  }
  pieceSizes.push_back(ReaderPage::pageEnd().toUtf8().size());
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

QByteArray PlainTextDriver::Layout::pagePiece(int index) const {
  if (index <= 0) return ReaderPage::pageStart().toUtf8();
  if (index >= qsizetype(paragraphStarts.size())) return ReaderPage::pageEnd().toUtf8();
  QByteArray html;
  const qsizetype first = paragraphStarts[size_t(index) - 1];
  const qsizetype last = paragraphStarts[size_t(index)];
  html.reserve(pieceTarget + pieceTarget / 4);
  for (qsizetype i = first; i < last; ++i) {
    const ByteRange& paragraph = paragraphs[size_t(i)];
    html += "<p>";
    appendEscapedText(html, QByteArrayView(bytes).sliced(paragraph.start, paragraph.length));
    html += "</p>\n";
  }
  return html;
}

namespace {
class PlainTextPage : public WebPageStream {
 public:
  explicit PlainTextPage(std::shared_ptr<const PlainTextDriver::Layout> layout) : layout_(std::move(layout)) {}
  int pieceCount() const override;
  QByteArray piece(int index) const override;
  qint64 pieceSize(int index) const override;

 private:
  std::shared_ptr<const PlainTextDriver::Layout> layout_;
};
}  // namespace

int PlainTextPage::pieceCount() const { return layout_->pagePieceCount(); }
QByteArray PlainTextPage::piece(int index) const { return layout_->pagePiece(index); }
qint64 PlainTextPage::pieceSize(int index) const { return layout_->pieceSizes.at(size_t(index)); }

PlainTextDriver::PlainTextDriver(QByteArray utf8, QString title, QUrl baseURL, std::optional<QUrl> sourceFile)
    : StreamedPageDriver(std::move(title), std::move(baseURL), std::move(sourceFile)) {
  auto layout = std::make_shared<Layout>();
  layout->bytes = std::move(utf8);
  normalizeLineEnds(layout->bytes);
  layout->findParagraphs();
  layout->cutPages();
  layout->groupPieces();
  layout_ = layout;
  setPage(std::make_shared<PlainTextPage>(layout_),
          PageTexts(layout_->pageCount(), [layout](int page) { return layout->pageText(page); }));
}

PlainTextDriver::~PlainTextDriver() = default;

Result<DocumentDriverPtr> PlainTextDriver::openFile(const QString& path) { return openAs<PlainTextDriver>(path); }

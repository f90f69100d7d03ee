/*
 * Works out what an editor should replace, and with what, for typing aids and line commands on a
 * plain QString; nothing here changes the text it is given or keeps state between calls. The line
 * commands share one path: lineRange widens the selection to whole lines, the lines are split at
 * line feeds and rewritten, and the joined result comes back as an Edit. In that Edit the range
 * counts positions in the old text, while the selection counts them in the text after the
 * replacement. The remaining functions only scan, for quotes, brackets, indentation or a quoted
 * passage.
 */
#include "editing/CodeTextEditing.h"

#include "base/SpaceTrim.h"
#include "documents/CodeDriver.h"

#include <QStringList>

#include <algorithm>

namespace CodeTextEditing {

namespace {
constexpr QChar kLineFeed = QLatin1Char('\n');

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

qsizetype indentationLength(const QString& line) {
  qsizetype i = 0;
  while (i < line.size() && isSpaceOrTab(line[i])) ++i;
  return i;
}

qsizetype lineStartBefore(const QString& text, qsizetype position) {
  // Position 0 must leave here: lastIndexOf would take -1 as "start from the last character" and
  // find a line feed after the position.
  if (position <= 0) return 0;
  const qsizetype lineFeed = text.lastIndexOf(kLineFeed, position - 1);
  return lineFeed < 0 ? 0 : lineFeed + 1;
}

Span clamped(const QString& text, Span span) {
  const qsizetype start = std::clamp<qsizetype>(span.start, 0, text.size());
  // The end is held at or after the start, so a negative length becomes an empty span.
  const qsizetype end = std::clamp<qsizetype>(span.end(), start, text.size());
  return {start, end - start};
}

// Scans from `from` in `step` direction for the partner of `bracket`; depth starts at one.
std::optional<qsizetype> partnerOf(const QString& text, qsizetype from, int step, QChar bracket, QChar partner) {
  // The scan begins beside the bracket, which is itself the one level already open. In "(a(b))"
  // scanning from 1, depth goes 1, 2, 1, 0 and the answer is 5.
  int depth = 1;
  for (qsizetype i = from; i >= 0 && i < text.size(); i += step) {
    const QChar c = text[i];
    if (c == bracket) {
      ++depth;
    } else if (c == partner && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<QChar> closerOf(QChar opener) {
  switch (opener.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '"': return QLatin1Char('"');
    case '\'': return QLatin1Char('\'');
    default: return std::nullopt;
  }
}

bool isCloser(QChar c) {
  return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}') || c == QLatin1Char('"') ||
         c == QLatin1Char('\'');
}

std::optional<QChar> openQuoteAtEnd(const QString& lineBefore) {
  std::optional<QChar> open;
  for (qsizetype i = 0; i < lineBefore.size(); ++i) {
    const QChar c = lineBefore[i];
    if (open && c == QLatin1Char('\\')) {
      // Skips the escaped character, so the second quote in "a\" does not end the string. A
      // backslash at the very end just ends the loop with the string still open.
      ++i;
    } else if (open && c == *open) {
      open.reset();
    } else if (!open && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
      open = c;
    }
  }
  return open;
}

Span lineRange(const QString& text, Span span) {
  const Span within = clamped(text, span);
  const qsizetype start = lineStartBefore(text, within.start);
  // The line of the span's last character; an empty span's line is the caret's.
  const qsizetype last = within.length > 0 ? within.end() - 1 : within.start;
  // A caret at the end of the text has no character to search from, so its line runs to the end.
  // In "ab\ncd" the span {0, 3} ends on the line feed itself and takes only the first line.
  const qsizetype lineFeed = last < text.size() ? text.indexOf(kLineFeed, last) : -1;
  const qsizetype end = lineFeed < 0 ? text.size() : lineFeed + 1;
  return {start, end - start};
}

Edit toggleLineComments(const QString& text, Span selection, const QString& marker) {
  const Span lines = lineRange(text, selection);
  // When the range ends in a line feed, the split yields an empty last piece. It is skipped as
  // blank, and the join puts the line feed back.
  QStringList pieces = text.mid(lines.start, lines.length).split(kLineFeed);
  // Only the file's own marker counts: a C "#include" is a line to comment, not a comment.
  bool anyNonBlank = false;
  bool allCommented = true;
  for (const QString& piece : std::as_const(pieces)) {
    const QStringView trimmed = trimmedOfSpacesAndTabs(piece);
    if (trimmed.isEmpty()) continue;
    anyNonBlank = true;
    if (!trimmed.startsWith(marker)) allCommented = false;
  }
  // A selection of blank lines alone does not count as commented.
  allCommented = allCommented && anyNonBlank;
  const QString markerAndSpace = marker + QLatin1Char(' ');
  for (QString& piece : pieces) {
    if (trimmedOfSpacesAndTabs(piece).isEmpty()) continue;
    const qsizetype indent = indentationLength(piece);
    const QStringView body = QStringView(piece).sliced(indent);
    // In a mixed selection the lines already commented get a second marker. With "//", the lines
    // "// a" and "b" become "// // a" and "// b", so the next toggle takes one marker off each and
    // gives both back as they were.
    if (!allCommented) {
      // body is a view into piece, so the new string is built from copies before piece is
      // replaced.
      piece = piece.left(indent) + markerAndSpace + body.toString();
    } else if (body.startsWith(markerAndSpace)) {
      // The marker with its space is tried first; the bare marker matches too and would leave the
      // space behind.
      piece = piece.left(indent) + body.sliced(markerAndSpace.size()).toString();
    } else if (body.startsWith(marker)) {
      piece = piece.left(indent) + body.sliced(marker.size()).toString();
    }
  }
  QString result = pieces.join(kLineFeed);
  // Read before result is moved into the Edit, whose members are initialised in order.
  const qsizetype length = result.size();
  return {lines, std::move(result), {lines.start, length}};
}

Edit duplicateLines(const QString& text, Span selection) {
  const Span lines = lineRange(text, selection);
  const QString copy = text.mid(lines.start, lines.length);
  // The line feed at the end of the first copy already parts the two, so the second begins at the
  // old range's end.
  if (copy.endsWith(kLineFeed)) return {lines, copy + copy, {lines.end(), copy.size()}};
  // The last line has no line feed of its own: one goes between the two copies.
  return {lines, copy + kLineFeed + copy, {lines.end() + 1, copy.size()}};
}

Edit deleteLines(const QString& text, Span selection) {
  const Span lines = lineRange(text, selection);
  return {lines, QString(), {lines.start, 0}};
}

Edit outdentLines(const QString& text, Span selection) {
  const Span within = clamped(text, selection);
  const Span lines = lineRange(text, within);
  QStringList pieces = text.mid(lines.start, lines.length).split(kLineFeed);
  // Characters taken from the line that holds the selection's start; only a caret without a
  // selection uses it below.
  qsizetype caretLineRemoved = 0;
  qsizetype pieceStart = lines.start;
  for (QString& piece : pieces) {
    const qsizetype before = piece.size();
    const qsizetype pieceEnd = pieceStart + before;
    // Four spaces or nothing: a line indented by two spaces stays as it is.
    if (piece.startsWith(kIndentUnit)) {
      piece.remove(0, kIndentUnit.size());
    } else if (piece.startsWith(QLatin1Char('\t'))) {
      piece.remove(0, 1);
    }
    if (within.start >= pieceStart && within.start <= pieceEnd) caretLineRemoved = before - piece.size();
    // Positions follow the old text, so the step is the piece's old length plus its line feed.
    pieceStart = pieceEnd + 1;
  }
  QString result = pieces.join(kLineFeed);
  // A caret stays on its line, moved with its text; lines that were selected stay selected.
  const Span after = within.length == 0 ? Span{std::max(lines.start, within.start - caretLineRemoved), 0}
                                        : Span{lines.start, result.size()};
  return {lines, std::move(result), after};
}

QString newlineWithIndentation(const QString& text, qsizetype caret) {
  const qsizetype at = std::clamp<qsizetype>(caret, 0, text.size());
  // Only the part before the caret counts, so Return inside the indentation repeats just the
  // spaces to its left. After "    if x:" the insertion is a line feed and eight spaces.
  const QString line = text.mid(lineStartBefore(text, at), at - lineStartBefore(text, at));
  QString insertion = QString(kLineFeed) + line.left(indentationLength(line));
  const QStringView trimmed = trimmedOfSpacesAndTabs(line);
  if (trimmed.endsWith(QLatin1Char(':')) || trimmed.endsWith(QLatin1Char('{'))) insertion += kIndentUnit;
  return insertion;
}

std::optional<std::pair<qsizetype, qsizetype>> matchingBracket(const QString& text, qsizetype caret) {
  const qsizetype n = text.size();
  // A bracket before the caret that has no partner does not end the search; the one after the
  // caret still gets its turn.
  for (const qsizetype p : {caret - 1, caret}) {
    if (p < 0 || p >= n) continue;
    const QChar c = text[p];
    std::optional<qsizetype> partner;
    switch (c.unicode()) {
      case '(': partner = partnerOf(text, p + 1, 1, c, QLatin1Char(')')); break;
      case '[': partner = partnerOf(text, p + 1, 1, c, QLatin1Char(']')); break;
      case '{': partner = partnerOf(text, p + 1, 1, c, QLatin1Char('}')); break;
      case ')': partner = partnerOf(text, p - 1, -1, c, QLatin1Char('(')); break;
      case ']': partner = partnerOf(text, p - 1, -1, c, QLatin1Char('[')); break;
      case '}': partner = partnerOf(text, p - 1, -1, c, QLatin1Char('{')); break;
      default: break;
    }
    // The bracket at the caret comes first, so for a closer the first position is the larger one.
    if (partner) return std::pair{p, *partner};
  }
  return std::nullopt;
}

qsizetype lineFeedsBefore(const QString& text, qsizetype position) {
  return QStringView(text).first(std::clamp<qsizetype>(position, 0, text.size())).count(kLineFeed);
}

std::optional<Span> locatePassage(const QString& text, const QString& quote, int pageIndex, int linesPerPage) {
  // An empty quote would otherwise be found at the start of the page.
  if (quote.isEmpty()) return std::nullopt;
  const QStringList lines = CodeDriver::splitLines(text);
  // Widened before multiplying, so a large page number cannot overflow int. A page past the end
  // gives no lines, and the search falls through to the whole text.
  const qsizetype first = std::clamp<qsizetype>(qsizetype(pageIndex) * linesPerPage, 0, lines.size());
  const qsizetype last = std::min<qsizetype>(first + linesPerPage, lines.size());
  // Starts at one for the line feed between the last skipped line and the page; the loop adds
  // those between the skipped lines. For "ab\ncd\nef" with two lines per page, page 1 begins at 1
  // + 2 + (2 + 1) = 6, the "e".
  qsizetype pageStart = first > 0 ? 1 : 0;
  for (qsizetype i = 0; i < first; ++i) pageStart += lines[i].size() + (i > 0 ? 1 : 0);
  // When no line follows the skipped ones, the sum can count a line feed the text lacks.
  pageStart = std::min(pageStart, text.size());
  const QString page = lines.mid(first, last - first).join(kLineFeed);
  if (const qsizetype found = page.indexOf(quote); found >= 0) return Span{pageStart + found, quote.size()};
  if (const qsizetype found = text.indexOf(quote); found >= 0) return Span{found, quote.size()};
  return std::nullopt;
}

}  // namespace CodeTextEditing

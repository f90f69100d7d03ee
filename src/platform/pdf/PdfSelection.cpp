/*
 * Turns carets and points into character ranges, and ranges into text or boxes. Selections hold
 * only page numbers and character indexes; the page contents come from callbacks or arguments at
 * the time of use. A drag would pass through caretAt for each end, then between, then text or
 * boxes.
 */
#include "platform/pdf/PdfSelection.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>

PdfSelection PdfSelection::between(PdfCaret a, PdfCaret b, const std::function<int(int page)>& charCount) {
  const PdfCaret from = std::min(a, b);
  const PdfCaret to = std::max(a, b);
  PdfSelection selection;
  for (int page = from.page; page <= to.page; ++page) {
    // Carets are clamped to the page's present count, and a negative count is taken as 0. From
    // caret 5 on page 0 to caret 3 on page 2, the ranges are 5 to the end, the whole of page 1,
    // and 0 to 3; a page without characters adds no range.
    const int count = std::max(0, charCount(page));
    const int start = page == from.page ? std::clamp(from.caret, 0, count) : 0;
    const int end = page == to.page ? std::clamp(to.caret, 0, count) : count;
    if (end > start) selection.ranges.append({page, start, end});
  }
  return selection;
}

QString PdfSelection::text(const std::function<const PdfPageText*(int page)>& pageText) const {
  QStringList parts;
  for (const PdfSelectionRange& range : ranges) {
    const PdfPageText* text = pageText(range.page);
    // A range that does not fit the text it is given is skipped whole, so the indexing below stays
    // in bounds.
    if (!text || range.start < 0 || range.end > text->chars.size() || range.start >= range.end) continue;
    const PdfTextChar& last = text->chars[range.end - 1];
    const int from = text->chars[range.start].offset;
    // A code point above 0xFFFF takes two UTF-16 units; counting one would cut its surrogate pair
    // in half.
    const int to = last.offset + (last.codePoint > 0xFFFF ? 2 : 1);
    parts.append(text->text.mid(from, to - from));
  }
  return parts.join(QStringLiteral("\n\n"));
}

namespace PdfTextGeometry {

QList<QRectF> boxes(const PdfPageText& text, int start, int end) {
  QList<QRectF> result;
  start = std::max(start, 0);
  end = std::min<int>(end, int(text.chars.size()));
  int line = -1;
  for (int i = start; i < end; ++i) {
    const PdfTextChar& ch = text.chars[i];
    // Relies on a line's characters being adjacent in chars: a box is closed as soon as the line
    // index changes.
    if (ch.line != line || result.isEmpty()) {
      result.append(ch.box);
      line = ch.line;
    } else {
      result.back() = result.back().united(ch.box);
    }
  }
  return result;
}

int caretAt(const PdfPageText& text, QPointF point) {
  if (text.lines.isEmpty()) return 0;
  // The line whose box is closest vertically (and then horizontally).
  int bestLine = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (int i = 0; i < text.lines.size(); ++i) {
    const QRectF& box = text.lines[i].box;
    const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
    const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
    const double distance = dy * 1000 + dx;
    if (distance < bestDistance) {
      bestDistance = distance;
      bestLine = i;
    }
  }
  const PdfTextLine& line = text.lines[bestLine];
  for (int i = line.firstChar; i < line.firstChar + line.charCount; ++i) {
    if (point.x() < text.chars[i].box.center().x()) return i;
  }
  // Right of every middle, the caret goes after the line's last character.
  return line.firstChar + line.charCount;
}

PdfSelectionRange wordAt(const PdfPageText& text, int page, QPointF point) {
  auto isWordChar = [&](int i) {
    const char32_t c = text.chars[i].codePoint;
    return QChar::isLetterOrNumber(c) || c == U'\'' || c == U'\u2019' || c == U'-' || c == U'_';
  };
  int hit = -1;
  for (int i = 0; i < text.chars.size(); ++i) {
    if (text.chars[i].box.contains(point)) {
      hit = i;
      break;
    }
  }
  // An empty range still carries the page number.
  if (hit < 0 || !isWordChar(hit)) return {page, 0, 0};
  const int line = text.chars[hit].line;
  int start = hit;
  int end = hit + 1;
  while (start > 0 && text.chars[start - 1].line == line && isWordChar(start - 1)) --start;
  while (end < text.chars.size() && text.chars[end].line == line && isWordChar(end)) ++end;
  return {page, start, end};
}

}  // namespace PdfTextGeometry

#pragma once

#include "platform/pdf/PdfPageText.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

// Characters [start, end) of one page, as indexes into PdfPageText::chars.
struct PdfSelectionRange {
  int page = 0;
  int start = 0;
  int end = 0;

  bool operator==(const PdfSelectionRange&) const = default;
};

// A place between two characters of a page: before character `caret` (0...char count).
struct PdfCaret {
  int page = 0;
  int caret = 0;

  auto operator<=>(const PdfCaret&) const = default;
};

// Text selected on one or more pages, in page order.
struct PdfSelection {
  QList<PdfSelectionRange> ranges;

  bool isEmpty() const { return ranges.isEmpty(); }
  bool operator==(const PdfSelection&) const = default;

  // Everything between two carets, in either order; `charCount` gives a page's number of
  // characters. Empty when the carets meet.
  static PdfSelection between(PdfCaret a, PdfCaret b, const std::function<int(int page)>& charCount);
  // The selected text: each range's stretch of its page's text (line breaks included), pages
  // joined by a blank line. `pageText` gives a page's text, or null when it is unreadable.
  QString text(const std::function<const PdfPageText*(int page)>& pageText) const;
};

// A stretch of one page's text by UTF-16 offsets into PdfPageText::text, [start, end).
struct PdfTextSpan {
  int page = 0;
  int start = 0;
  int end = 0;

  auto operator<=>(const PdfTextSpan&) const = default;
};

// A selection drawn over the pages in a colour (find matches, the spoken word). Never part of
// the document: a write of the file cannot carry it.
struct PdfHighlight {
  PdfSelection selection;
  QColor color;
  // Text by offsets as well: its characters are looked up only when its page is drawn, so a
  // highlight over many pages costs nothing until they show.
  QList<PdfTextSpan> spans = {};
  // Each box is grown by this much (points): width left and right, height above and below.
  QSizeF outset = {};

  bool operator==(const PdfHighlight&) const = default;
};

namespace PdfTextGeometry {
// The boxes of characters [start, end) of a page, one per line (top-left page points).
QList<QRectF> boxes(const PdfPageText& text, int start, int end);
// The caret nearest to a point (top-left page points): on the line closest to the point,
// before the character whose middle lies right of it.
int caretAt(const PdfPageText& text, QPointF point);
// The word (letters, digits, apostrophes, hyphens inside a word) around the character at
// the point; empty when the point is on no character of a word.
PdfSelectionRange wordAt(const PdfPageText& text, int page, QPointF point);
}  // namespace PdfTextGeometry

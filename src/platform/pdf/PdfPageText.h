#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

// One character of a page's text with where it sits on the page.
struct PdfTextChar {
  char32_t codePoint = 0;
  int offset = 0;  // index of its first UTF-16 unit in PdfPageText::text
  int line = 0;    // index into PdfPageText::lines
  QRectF box;      // page points, top-left origin

  bool operator==(const PdfTextChar&) const = default;
};

// One line of text: a run of characters on a common baseline.
struct PdfTextLine {
  int firstChar = 0;  // index into PdfPageText::chars
  int charCount = 0;
  int block = 0;  // lines of one block form a paragraph or column piece
  QRectF box;     // page points, top-left origin

  bool operator==(const PdfTextLine&) const = default;
};

// A page's text in the engine's reading order: the characters of a line in a row, lines
// joined by "\n" and blocks by "\n\n". Every character of `text` other than those
// separators has one entry in `chars`, so a selection of characters maps onto the text and
// back, and offsets counted in the text find their boxes.
struct PdfPageText {
  QString text;
  QList<PdfTextChar> chars;
  QList<PdfTextLine> lines;

  // The character whose text offset is `offset`, or -1 for a separator or out of range.
  int charAt(int offset) const;
  // The characters [first, last) whose text lies in offsets [start, end): the first character
  // at or after each offset. Empty (first == last) when the range holds only separators.
  std::pair<int, int> charRange(int start, int end) const;
};

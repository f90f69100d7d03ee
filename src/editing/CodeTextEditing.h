#pragma once

#include <QString>

#include <optional>
#include <utility>

// The text rules of the code editor's typing aids and line commands, on plain text whose lines
// end in line feeds (what the editor holds). Positions and lengths are UTF-16 units. Each
// function answers what to put where; the editor makes it one undoable replacement.
namespace CodeTextEditing {

// A stretch of the text.
struct Span {
  qsizetype start = 0;
  qsizetype length = 0;

  qsizetype end() const { return start + length; }
  bool operator==(const Span&) const = default;
};

// A replacement of `range` by `text`, with what is selected afterwards.
struct Edit {
  Span range;
  QString text;
  Span selection;

  bool operator==(const Edit&) const = default;
};

// The four spaces of one indent; there is no tab-width setting.
inline constexpr QLatin1String kIndentUnit("    ");

// The opener's closer for "(", "[", "{", '"' and "'"; none for any other character. The two
// quotes are their own closers.
std::optional<QChar> closerOf(QChar opener);
bool isCloser(QChar c);

// The quote of the string literal that the end of `lineBefore` (a line's text up to the caret)
// lies inside, scanning from the line's start: a double or single quote opens a string that the
// same quote ends, a backslash inside a string escapes the next character, and quotes of the other
// kind inside a string are part of it. None outside every string.
std::optional<QChar> openQuoteAtEnd(const QString& lineBefore);

// The whole lines the span touches, with the last one's line feed when it has one.
Span lineRange(const QString& text, Span span);

// Comments every non-blank line with `marker` + " ", or, when every non-blank line already
// starts with `marker` (after its indentation), removes `marker` + " " or else `marker` from
// each. Blank lines and indentation stay; the rewritten lines end up selected.
Edit toggleLineComments(const QString& text, Span selection, const QString& marker);
// Puts a copy of the selection's lines after them and selects the copy. The last line of a text
// without a final line feed gets one, so the copy starts a line of its own.
Edit duplicateLines(const QString& text, Span selection);
// Removes the selection's lines with their line feeds; the caret stays where they began.
Edit deleteLines(const QString& text, Span selection);
// Removes from each of the selection's lines four leading spaces, or else one leading tab.
Edit outdentLines(const QString& text, Span selection);
// What Return puts in place of the selection: a line feed, the current line's indentation up to
// the caret, and one indent more after a line (up to the caret) that ends with ":" or "{".
QString newlineWithIndentation(const QString& text, qsizetype caret);

// The bracket at the caret and its partner: the character before the caret is tried first, then
// the one after it; an opener is matched forward, a closer backward, counting depth over the
// whole text (brackets in strings and comments count too). None without a match.
std::optional<std::pair<qsizetype, qsizetype>> matchingBracket(const QString& text, qsizetype caret);

// Line feeds before the position.
qsizetype lineFeedsBefore(const QString& text, qsizetype position);

// Where a quote lies: on the lines of the reader's page first (`linesPerPage` lines each, lines
// split as the code view splits them), then anywhere in the text; none when it is absent.
std::optional<Span> locatePassage(const QString& text, const QString& quote, int pageIndex, int linesPerPage);

}  // namespace CodeTextEditing

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One reading unit of the speed reader: a token of the source text, a short phrase of tokens
// joined by single spaces, or the marker shown between two pages. It is shown split around
// its focus letter, so that prefix + focus + suffix is always raw.
struct SpeedReadWord {
  QString raw;
  // Letters and digits of the core (the part from the first letter or digit to the last), at least 1.
  int len = 1;
  QString prefix;
  QString focus;
  QString suffix;
  bool pageBoundary = false;
  // Zero-based positions of the unit's first and last token among the source's tokens. A page
  // marker carries the position of the next page's first token in both.
  int sourceStartIndex = 0;
  int sourceEndIndex = 0;
  // The token ends a block of the source (a heading, a paragraph: a blank line follows it), so no
  // phrase runs past it into the next ("array" of a heading, then "The function").
  bool blockEnd = false;

  bool operator==(const SpeedReadWord&) const = default;
};
// Sessions hold hundreds of thousands of units: growing their list moves memory instead of
// copying each unit.
Q_DECLARE_TYPEINFO(SpeedReadWord, Q_RELOCATABLE_TYPE);

// Splits a token (or a joined phrase) around its focus letter. Characters are grapheme
// clusters; a cluster is a letter or digit when its first code point is.
SpeedReadWord makeSpeedReadWord(const QString& token, bool pageBoundary, int sourceStartIndex, int sourceEndIndex);

// The tokens of a text: the pieces between white space and line breaks, empty ones dropped;
// punctuation stays with its token.
QStringList speedReadTokens(const QString& text);

// Appends one unit for each token of `text`, numbered on from `tokenCount`, which grows by the
// number of tokens; a token with a blank line after it ends its block.
void appendTokenUnits(const QString& text, int& tokenCount, QList<SpeedReadWord>& units);

// The marker between two pages: "•", with both positions at `sourceIndex`.
SpeedReadWord pageBoundaryMarker(int sourceIndex);

// Whether `raw` ends a sentence (". ! ?") or a clause (", ; :"), with only ASCII closers
// (" ' ) ]) after the mark; a typographic quotation mark after it hides the pause.
bool endsSentence(const QString& raw);
bool endsClause(const QString& raw);

// How long a unit stays on screen, in seconds: one token at a time, and as a phrase chunk.
// A rate below 120 words per minute counts as 120.
double wordDuration(const SpeedReadWord& word, int wpm);
double chunkDuration(const SpeedReadWord& word, int wpm);

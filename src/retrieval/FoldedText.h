#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// One word of a folded text: where it sits in the folded text and which UTF-16 range of the
// original text it came from (trailing combining marks included, so accents stay with it).
struct FoldedWord {
  int foldedStart = 0;
  int foldedLength = 0;
  int originalStart = 0;
  int originalEnd = 0;
};

// A text reduced to its words for matching: folded by FoldedString with compatibility
// decomposition (NFKD, non-spacing marks removed, full case folding) and split at anything that
// is not a letter, a digit or a mark that follows one. `text` holds the words between single
// spaces, with one space before the first and after the last word, so a phrase is found by
// looking for " w1 w2 " and never matches inside a longer word.
struct FoldedText {
  QString text = QStringLiteral(" ");
  std::vector<FoldedWord> words;

  QStringView word(const FoldedWord& w) const { return QStringView(text).mid(w.foldedStart, w.foldedLength); }
  // The index of the word that starts at a folded offset, or -1.
  int wordStartingAt(int foldedOffset) const;
};

FoldedText foldText(QStringView original);

// Light plural stemming for words of 5 or more letters: "studies" -> "study", "classes" ->
// "class", "values" -> "value"; shorter words and "-ss", "-us", "-is" endings are kept.
QString stemTerm(QStringView word);

// Common English function words. Checked on the folded, unstemmed word.
bool isStopWord(QStringView foldedWord);

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// A text folded for matching that ignores letter case and accents: decomposed (NFD), its
// non-spacing marks removed and case-folded in full ("ß" becomes "ss", the ligature "ﬁ" becomes
// "fi"), with a map from every folded UTF-16 unit back to the character of the original it came
// from. This is the application's one such folding: the search index's words (foldText), find
// and the location of quoted passages all go through it, so they agree on what matches.
class FoldedString {
 public:
  // Canonical decomposition keeps compatibility forms apart (full-width letters, superscripts);
  // the search index uses compatibility decomposition (NFKD) to join them as well.
  enum class Decomposition { canonical, compatibility };

  // A range of the original text, [start, end) in UTF-16 units.
  struct Range {
    int start = 0;
    int end = 0;

    int length() const { return end - start; }
    bool operator==(const Range&) const = default;
  };

  static FoldedString fold(QStringView original, Decomposition decomposition = Decomposition::canonical);

  const QString& text() const { return text_; }
  int originalLength() const { return sources_.empty() ? 0 : sources_.back(); }

  // Where the original character behind a folded unit starts; the folded length maps to the
  // original length.
  int originalStart(int foldedOffset) const { return sources_[size_t(foldedOffset)]; }
  // Where the original character behind a folded unit ends, the marks removed after it
  // included, so that a match on "cafe" covers the accent of "café" written with a combining
  // mark.
  int originalEnd(int foldedOffset) const;
  // Whether a folded offset lies between the foldings of two original characters, not inside
  // the several units one character folds to (between the two "s" of "ß").
  bool isCharacterBoundary(int foldedOffset) const;
  // The original range behind folded units [foldedStart, foldedEnd), which must be non-empty.
  Range originalRange(int foldedStart, int foldedEnd) const;

  // Every occurrence of `needle`, folded the same way, as original ranges in text order. The
  // search goes on after the end of each match, so occurrences never overlap, and a match
  // must begin and end between original characters. None for a needle that folds to nothing.
  QList<Range> find(QStringView needle) const;
  // The same with a needle folded already (the same way), for one needle over many texts.
  QList<Range> find(const FoldedString& needle) const;

 private:
  Decomposition decomposition_ = Decomposition::canonical;
  QString text_;
  // The original offset of each folded unit, then the original length.
  std::vector<int> sources_;
};

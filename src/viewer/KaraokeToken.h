#pragma once

#include <QString>

// One word of a narrated PDF range, for the read-along highlight.
struct KaraokeToken {
  int page = 0;      // 0-based
  int location = 0;  // the word in its page's text, UTF-16 units
  int length = 0;
  QString text;
  // The weights of all words up to this one over the weight of them all: never decreasing,
  // 1 for the last word.
  double cumulativeWeight = 0;

  bool operator==(const KaraokeToken&) const = default;
};

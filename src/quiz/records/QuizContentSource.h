#pragma once

#include "base/StoredEnum.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

// Where the questions of a quiz come from. Their words (storedText, converted back exactly by
// fromStoredText: " pages" and "Pages" are no source) are what the quiz command, the settings and
// the sources picker use.
enum class QuizContentSource { pages, artifacts, live, sessions, workspace };

template <>
struct StoredEnumCases<QuizContentSource> {
  static constexpr std::array<std::pair<QuizContentSource, std::string_view>, 5> cases{{
      {QuizContentSource::pages, "pages"},
      {QuizContentSource::artifacts, "artifacts"},
      {QuizContentSource::live, "live"},
      {QuizContentSource::sessions, "sessions"},
      {QuizContentSource::workspace, "workspace"},
  }};
};

inline size_t qHash(QuizContentSource source, size_t seed = 0) { return qHash(static_cast<int>(source), seed); }

// The sources of a quiz as its label shows them: their words in alphabetical order, joined with
// " + " ({pages, live} reads "live + pages").
inline QString quizSourceLabel(const QSet<QuizContentSource>& sources) {
  QStringList words;
  for (QuizContentSource source : sources) words << storedText(source);
  std::sort(words.begin(), words.end());
  return words.join(QStringLiteral(" + "));
}

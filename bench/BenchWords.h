#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// What the recogniser benchmarks compare: lower-case words as the recogniser's dictionary spells
// them ("forty-two" is two words), and the word-level edit distance between what was said and
// what was heard.
inline QStringList spokenWords(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[^a-z']+"));
  return text.toLower().split(separators, Qt::SkipEmptyParts);
}

inline qsizetype wordErrors(const QStringList& said, const QStringList& heard) {
  std::vector<qsizetype> row(size_t(heard.size()) + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = qsizetype(j);
  for (qsizetype i = 1; i <= said.size(); ++i) {
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= heard.size(); ++j) {
      const qsizetype above = row[size_t(j)];
      row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

/*
 * Small text helpers for building questions: shortening, ids and trimming code lines.
 */
#include "quiz/engine/QuizQuestionText.h"

#include "base/Graphemes.h"

#include <QUuid>

QString shortenedQuizText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (graphemeCount(trimmed) <= 180) return trimmed;
  // 177 graphemes plus three dots make exactly the limit of 180.
  return graphemePrefix(trimmed, 177) + QStringLiteral("...");
}

QString newQuizQuestionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString trimmedOfSpacesAndTabs(const QString& line) {
  qsizetype start = 0;
  qsizetype end = line.size();
  while (start < end && (line[start] == u' ' || line[start] == u'\t')) ++start;
  while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t')) --end;
  // A line of only spaces and tabs ends with start equal to end, giving an empty string.
  return line.mid(start, end - start);
}

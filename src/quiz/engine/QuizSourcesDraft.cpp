/*
 * Converts between a quiz's current settings and the command that starts a new one: load() fills
 * the draft, commandText() writes it out.
 */
#include "quiz/engine/QuizSourcesDraft.h"

#include "quiz/QuizStore.h"

#include <QStringList>

QuizSourcesDraft QuizSourcesDraft::load(const QuizStore& quiz) {
  QuizSourcesDraft draft;
  // A new draft already holds pages, which would otherwise stay selected beside a label naming
  // only "live".
  draft.sources.clear();
  for (const QString& piece : quiz.sourceLabel().split(QLatin1Char('+'))) {
    if (const auto source = fromStoredText<QuizContentSource>(piece.trimmed().toLower())) draft.sources.insert(*source);
  }
  if (draft.sources.isEmpty()) draft.sources = {QuizContentSource::pages};
  draft.pageRange =
      quiz.continuousPageStart == quiz.continuousPageEnd
          ? QString::number(quiz.continuousPageStart)
          : QString::number(quiz.continuousPageStart) + QLatin1Char('-') + QString::number(quiz.continuousPageEnd);
  draft.generator = quiz.continuousGenerationProvider.value_or(QStringLiteral("auto"));
  return draft;
}

QString QuizSourcesDraft::commandText() const {
  QStringList words;
  // Walking the enum's cases fixes the word order, since a QSet has none of its own.
  for (const QuizContentSource source : allCases<QuizContentSource>()) {
    if (sources.contains(source)) words << storedText(source);
  }
  // Trimming only decides whether the range is blank.
  const QString range = pageRange.trimmed().isEmpty() ? QStringLiteral("currentpage") : pageRange;
  return QStringLiteral("--pages ") + range + QStringLiteral(" --source ") + words.join(QLatin1Char(',')) +
         QStringLiteral(" --generator ") + generator;
}

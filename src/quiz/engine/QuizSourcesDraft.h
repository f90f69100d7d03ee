#pragma once

#include "quiz/records/QuizContentSource.h"

#include <QSet>
#include <QString>

class QuizStore;

// What the sources picker is editing before it starts a new quiz: the sources, the page range as
// typed and the generator ("auto", "local" or "llm"). Nothing reaches the quiz until the command
// text is run.
struct QuizSourcesDraft {
  QSet<QuizContentSource> sources{QuizContentSource::pages};
  QString pageRange = QStringLiteral("currentpage");
  QString generator = QStringLiteral("auto");

  // The quiz as it stands: the source words its label names (any other piece ignored; the pages
  // when none is left), its range ("12" or "12-18") and its generator ("auto" when unset).
  static QuizSourcesDraft load(const QuizStore& quiz);

  // At least one source is needed to apply.
  bool canApply() const { return !sources.isEmpty(); }
  // "--pages R --source S --generator G": the sources in the order pages, artifacts, live,
  // sessions, workspace; a blank range is the current page; any other range exactly as typed.
  QString commandText() const;

  bool operator==(const QuizSourcesDraft&) const = default;
};

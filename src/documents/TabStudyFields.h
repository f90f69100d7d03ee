#pragma once

#include "quiz/records/QuizQuestionState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The quiz store's per-document fields, as a tab keeps them while another tab is shown.
// A tab that never had a quiz shows what a new quiz store shows.
struct TabQuizFields {
  QString title = QStringLiteral("Quiz");
  QString rangeLabel = QStringLiteral("p.1");
  QList<QuizQuestionState> questions;
  int index = 0;
  QString feedback;
  QString hintText;
  bool showSource = false;
  std::optional<QString> sessionId;
  QString statusLine;
  bool loadingDeeperQuestions = false;
  // The quiz generation whose deeper questions are still on their way for this quiz; they are
  // stored into the tab when they come while another tab is shown.
  std::optional<quint64> deeperQuestionsGeneration;

  bool operator==(const TabQuizFields&) const = default;
};

// The reading-progress store's per-document fields, kept the same way.
struct TabProgressFields {
  QHash<int, double> pageTimings;
  QHash<int, int> pageRevisits;
  QSet<int> pagesVisited;
  QList<int> recentPageHistory;
  qint64 recentPageHistoryTotal = 0;

  bool operator==(const TabProgressFields&) const = default;
};

// The quiz and reading-progress stores as a tab switch sees them: their per-document fields are
// taken out for the outgoing tab and the incoming tab's are put in. The application state
// implements it over its stores.
class TabStudyStores {
 public:
  virtual ~TabStudyStores() = default;

  virtual TabQuizFields quizFields() const = 0;
  // Applied in field order: title, rangeLabel, questions, index, feedback, hintText,
  // showSource, sessionId, statusLine, loadingDeeperQuestions (only while deeper questions are
  // on their way, with their generation).
  virtual void setQuizFields(const TabQuizFields& fields) = 0;
  virtual TabProgressFields progressFields() const = 0;
  virtual void setProgressFields(const TabProgressFields& fields) = 0;
  // The page whose reading time is now counted (1-based), and since when.
  virtual void startTrackingPage(int page, const QDateTime& enteredAt) = 0;
};

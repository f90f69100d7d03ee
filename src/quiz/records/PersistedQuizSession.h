#pragma once

#include "quiz/records/PersistedQuizQuestion.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One stored quiz session with its questions (quiz_session).
struct PersistedQuizSession {
  QString id;  // upper-case UUID made at creation
  QString docId;
  QString docTitle;
  QString quizTitle;  // the display title: never empty
  int pageStart = 1;
  int pageEnd = 1;
  QDateTime createdAt;
  std::optional<QDateTime> completedAt;  // absent while unfinished
  std::optional<double> scorePercent;
  QList<PersistedQuizQuestion> questions;  // in position order
  int answerCount = 0;

  bool operator==(const PersistedQuizSession&) const = default;
};

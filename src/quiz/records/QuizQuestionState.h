#pragma once

#include "quiz/records/QuizQuestionOrigin.h"
#include "quiz/records/QuizQuestionType.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One question of a quiz. Only `selectedIndex` changes after the question is made.
struct QuizQuestionState {
  QString id;         // unique within its session
  int pageIndex = 0;  // 0-based page the question was drawn from
  QString prompt;
  QStringList options;  // in display order, normally four
  int correctIndex = 0;
  QString explanation;
  QString sourceExcerpt;
  QuizQuestionOrigin origin = QuizQuestionOrigin::quick;
  QuizQuestionType questionType = QuizQuestionType::multipleChoice;
  std::optional<int> selectedIndex;  // absent until answered; a skipped question keeps it absent

  bool isAnswered() const { return selectedIndex.has_value(); }
  bool isCorrect() const { return selectedIndex == correctIndex; }

  // Keys are the field names; `selectedIndex` is left out while absent.
  QJsonObject toJson() const;
  // Refuses a missing or mistyped field and an unknown origin or type.
  static std::optional<QuizQuestionState> fromJson(const QJsonObject& json);

  bool operator==(const QuizQuestionState&) const = default;
};

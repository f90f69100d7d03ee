#pragma once

#include "quiz/records/DeepQuizQuestionMode.h"
#include "quiz/records/QuizContentSource.h"

#include <QSet>
#include <QString>

#include <optional>

// What `:quiz` was asked for, every option not given filled with its default. Made only by
// QuizController::parseQuizOptions, so the pages are always an ordered range of the document.
struct QuizCommandOptions {
  int firstPage = 1;  // 1-based
  int lastPage = 1;   // 1-based, not below firstPage
  DeepQuizQuestionMode mode = DeepQuizQuestionMode::mixed;
  int count = 6;  // 1 to 12
  // The reader's practice purpose for the generation prompt; may be empty.
  QString purpose;
  // Absent when no source was named; the command then takes the pages alone.
  std::optional<QSet<QuizContentSource>> sources;
  // "llm" or "local" forces that generator; absent leaves it to the settings.
  std::optional<QString> generator;

  bool operator==(const QuizCommandOptions&) const = default;
};

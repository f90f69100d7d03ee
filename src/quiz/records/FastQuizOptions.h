#pragma once

// What `:fastquiz` was asked for (QuizController::parseFastQuizOptions).
struct FastQuizOptions {
  int firstPage = 1;  // 1-based, inclusive
  int lastPage = 1;
  int count = 4;  // 1 to 12

  bool operator==(const FastQuizOptions&) const = default;
};

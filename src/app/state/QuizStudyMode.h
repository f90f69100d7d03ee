#pragma once

#include "base/StoredEnum.h"

// What the study panel's quiz tab shows.
enum class QuizStudyMode { questions, flashcards };

template <>
struct StoredEnumCases<QuizStudyMode> {
  static constexpr std::array<std::pair<QuizStudyMode, std::string_view>, 2> cases{{
      {QuizStudyMode::questions, "questions"},
      {QuizStudyMode::flashcards, "flashcards"},
  }};
};

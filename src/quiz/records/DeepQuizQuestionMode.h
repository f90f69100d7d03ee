#pragma once

#include "base/StoredEnum.h"

#include <QString>

#include <optional>

// The kinds of model-written questions the quiz engine asks for.
enum class DeepQuizQuestionMode { mixed, supported, cloze, definition, fact };

template <>
struct StoredEnumCases<DeepQuizQuestionMode> {
  static constexpr std::array<std::pair<DeepQuizQuestionMode, std::string_view>, 5> cases{{
      {DeepQuizQuestionMode::mixed, "mixed"},
      {DeepQuizQuestionMode::supported, "supported"},
      {DeepQuizQuestionMode::cloze, "cloze"},
      {DeepQuizQuestionMode::definition, "definition"},
      {DeepQuizQuestionMode::fact, "fact"},
  }};
};

inline constexpr auto allDeepQuizQuestionModes = allCases<DeepQuizQuestionMode>();

// The mode's word, as stored and as the quiz prompt names it.
inline QString deepQuizQuestionModeRaw(DeepQuizQuestionMode mode) { return storedText(mode); }

// Exact, case-sensitive, untrimmed; any other text is no mode.
inline std::optional<DeepQuizQuestionMode> deepQuizQuestionModeFromRaw(const QString& raw) {
  return fromStoredText<DeepQuizQuestionMode>(raw);
}

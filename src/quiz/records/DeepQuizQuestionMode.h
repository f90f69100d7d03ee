#pragma once

#include <QString>

#include <array>

// The kinds of model-written questions the quiz engine asks for.
enum class DeepQuizQuestionMode { mixed, supported, cloze, definition, fact };

inline constexpr std::array allDeepQuizQuestionModes = {DeepQuizQuestionMode::mixed, DeepQuizQuestionMode::supported,
                                                        DeepQuizQuestionMode::cloze, DeepQuizQuestionMode::definition,
                                                        DeepQuizQuestionMode::fact};

// The mode's word, as stored and as the quiz prompt names it.
inline QString deepQuizQuestionModeRaw(DeepQuizQuestionMode mode) {
  switch (mode) {
    case DeepQuizQuestionMode::mixed: return QStringLiteral("mixed");
    case DeepQuizQuestionMode::supported: return QStringLiteral("supported");
    case DeepQuizQuestionMode::cloze: return QStringLiteral("cloze");
    case DeepQuizQuestionMode::definition: return QStringLiteral("definition");
    case DeepQuizQuestionMode::fact: return QStringLiteral("fact");
  }
  return QStringLiteral("mixed");
}

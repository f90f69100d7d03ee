#pragma once

#include <QString>

#include <optional>

// How a question was produced: on the device from the page text, or by the language model.
enum class QuizQuestionOrigin { quick, deep };

inline QString quizQuestionOriginRaw(QuizQuestionOrigin origin) {
  return origin == QuizQuestionOrigin::deep ? QStringLiteral("deep") : QStringLiteral("quick");
}

// Exact, case-sensitive; any other text is no origin.
inline std::optional<QuizQuestionOrigin> quizQuestionOriginFromRaw(const QString& raw) {
  if (raw == QLatin1String("quick")) return QuizQuestionOrigin::quick;
  if (raw == QLatin1String("deep")) return QuizQuestionOrigin::deep;
  return std::nullopt;
}

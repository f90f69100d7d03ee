#include "quiz/engine/QuizController.h"

#include "base/Clock.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <algorithm>
#include <utility>

QString QuizController::normalizedPromptKey(const QuizQuestionState& question) {
  return normalizedQuizPromptKey(question.prompt);
}

QString QuizController::stableHash(const QString& text) { return stableQuizHash(text); }

double QuizController::bankReviewPriority(const BankedQuizQuestion& row, const QDateTime& now) {
  const double accuracy = double(row.correctCount) / double(std::max(row.attemptCount, 1));
  if (row.latestSkipped) return 180;
  if (row.latestCorrect && !*row.latestCorrect) return 160 + 30 * (1 - accuracy);
  if (row.attemptCount == 0) return 130;
  double days = 30;
  if (row.lastAttemptAt) days = std::max(0.0, double(row.lastAttemptAt->msecsTo(now)) / 1000.0 / 86400.0);
  return std::min(days, 60.0) + 50 * (1 - accuracy);
}

double QuizController::bankReviewPriority(const BankedQuizQuestion& row) {
  return bankReviewPriority(row, Clock::shared().wallNow());
}

void QuizController::sortInReviewOrder(QList<BankedQuizQuestion>& rows, const QDateTime& now) {
  // Each priority is computed once, at one moment: a comparator whose values moved during the sort
  // would not be an ordering at all.
  QList<std::pair<double, BankedQuizQuestion>> ranked;
  ranked.reserve(rows.size());
  for (BankedQuizQuestion& row : rows) ranked.emplaceBack(bankReviewPriority(row, now), std::move(row));
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& left, const auto& right) { return left.first > right.first; });
  rows.clear();
  for (auto& [priority, row] : ranked) rows.append(std::move(row));
}

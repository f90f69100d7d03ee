#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One question of a document's question bank with the statistics of its attempts.
struct BankedQuizQuestion {
  QString id;  // upper-case UUID made when first banked; kept by later upserts
  QString docId;
  QString fingerprint;
  int pageIndex = 0;  // 0-based
  QString prompt;
  QStringList options;  // four entries
  int correctIndex = 0;
  QString explanation;
  QString sourceExcerpt;
  QString origin;        // "quick" or "deep"
  QString questionType;  // the raw name of a QuizQuestionType
  QString purpose;       // may be empty
  int attemptCount = 0;
  int correctCount = 0;
  std::optional<bool> latestCorrect;  // absent without attempts
  bool latestSkipped = false;
  std::optional<QDateTime> lastAttemptAt;

  bool operator==(const BankedQuizQuestion&) const = default;
};

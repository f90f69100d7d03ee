#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One graded answer to a card (flashcard_review).
struct FlashcardReview {
  QString cardId;
  int quality = 0;  // SM-2 quality: 0, 3 or 5
  QDateTime reviewedAt;

  QJsonObject toJson() const;
  static std::optional<FlashcardReview> fromJson(const QJsonObject& json);

  bool operator==(const FlashcardReview&) const = default;
};

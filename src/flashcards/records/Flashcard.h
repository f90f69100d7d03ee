#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One flashcard with its SM-2 schedule (the last four fields, changed only by reviews).
struct Flashcard {
  QString id;  // upper-case UUID made when the card is extracted
  QString docId;
  QString docTitle;
  QString docSource;  // path or URL; empty on cards made before it was kept
  int pageIndex = 0;  // 0-based
  QString front;      // trimmed, never empty
  QString back;       // trimmed, never empty
  QDateTime createdAt;
  QDateTime nextReviewAt;  // a new card is due at once
  double easeFactor = 2.5;
  int intervalDays = 1;
  int repetitions = 0;

  // Keys are the field names; dates are seconds since 2001-01-01 UTC.
  QJsonObject toJson() const;
  static std::optional<Flashcard> fromJson(const QJsonObject& json);

  bool operator==(const Flashcard&) const = default;
};

#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The card counts of one document.
struct FlashcardDocSummary {
  QString id;  // the document id
  QString docTitle;
  int total = 0;
  int due = 0;  // cards whose next review is now or earlier

  QJsonObject toJson() const;
  static std::optional<FlashcardDocSummary> fromJson(const QJsonObject& json);

  bool operator==(const FlashcardDocSummary&) const = default;
};

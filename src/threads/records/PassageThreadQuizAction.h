#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// A quiz started together with a thread from the command bar, kept in the thread's "quiz-action"
// comment so that the card can offer it again. Pages are 1-based.
struct PassageThreadQuizAction {
  QString documentId;
  qint64 pageStart = 1;
  qint64 pageEnd = 1;
  QString quizType;
  qint64 questionCount = 1;
  QString label;

  bool operator==(const PassageThreadQuizAction&) const = default;

  // Compact JSON with the keys in field order.
  QByteArray toJson() const;
  // All six keys are required with their JSON types (the numbers whole); anything else reads as none.
  static std::optional<PassageThreadQuizAction> fromJson(const QByteArray& json);
};

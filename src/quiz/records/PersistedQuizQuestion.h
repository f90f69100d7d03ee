#pragma once

#include <QString>
#include <QStringList>

// One stored question of a quiz session (quiz_question).
struct PersistedQuizQuestion {
  QString id;  // given by the caller
  int pageIndex = 0;
  QString prompt;
  QStringList options;  // four entries when read; an empty slot is "-"
  int correctIndex = 0;  // 0 to 3
  QString explanation;

  bool operator==(const PersistedQuizQuestion&) const = default;
};

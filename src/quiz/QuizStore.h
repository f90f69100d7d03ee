#pragma once

#include "base/Store.h"
#include "quiz/records/PersistedQuizSession.h"

#include <QList>

// The observable state of quizzes. Main thread only.
class QuizStore : public Store {
  Q_OBJECT
 public:
  // How many stored sessions the history holds.
  static constexpr int historyLimit = 12;

  explicit QuizStore(QObject* parent = nullptr) : Store(parent) {}

  // The latest stored sessions of all documents, newest first.
  const QList<PersistedQuizSession>& historyRows() const { return historyRows_; }
  void setHistoryRows(const QList<PersistedQuizSession>& rows) { assign(historyRows_, rows); }

 private:
  QList<PersistedQuizSession> historyRows_;
};

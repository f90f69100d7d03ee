#pragma once

#include "base/Store.h"
#include "narration/records/PersistedVoiceSession.h"

#include <QList>

// The observable state of narration. Main thread only.
class VoiceStore : public Store {
  Q_OBJECT
 public:
  // How many saved narrations the history holds.
  static constexpr int historyLimit = 24;

  explicit VoiceStore(QObject* parent = nullptr) : Store(parent) {}

  // The latest saved narrations of all documents, newest first.
  const QList<PersistedVoiceSession>& historyRows() const { return historyRows_; }
  void setHistoryRows(const QList<PersistedVoiceSession>& rows) { assign(historyRows_, rows); }

 private:
  QList<PersistedVoiceSession> historyRows_;
};

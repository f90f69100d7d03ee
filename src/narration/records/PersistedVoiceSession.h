#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One saved narration recording (voice_session): which pages, which voice, where the audio is.
struct PersistedVoiceSession {
  QString id;
  QString docId;
  QString docTitle;
  int pageStart = 0;
  int pageEnd = 0;
  QString provider;
  QString voiceName;
  std::optional<double> estimatedCostUSD;
  std::optional<QString> audioPath;
  QDateTime createdAt;

  bool operator==(const PersistedVoiceSession&) const = default;
};

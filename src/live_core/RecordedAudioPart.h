#pragma once

#include <QUrl>

// One part file a recorder wrote, with the session time at which its first sample lies.
struct RecordedAudioPart {
  QUrl url;
  qint64 startMs = 0;

  bool operator==(const RecordedAudioPart&) const = default;
};

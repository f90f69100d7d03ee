#pragma once

#include "base/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// One performance sample of a running session: one line of performance.jsonl, only appended.
struct LivePerformanceSample {
  QDateTime timestamp;
  qint64 elapsedMs = 0;
  double processCPUPercent = 0;
  double residentMemoryMB = 0;
  double systemLoadOneMinute = 0;
  QString thermalState;  // "nominal", "fair", "serious", "critical" or "unknown"
  qint64 pendingChunks = 0;
  qint64 pendingFrames = 0;
  double lastDecodeMs = 0;
  bool microphoneEnabled = false;
  bool systemAudioEnabled = false;

  // Fails for a measurement JSON cannot hold (not finite), so the sample is dropped rather than
  // written as a line that cannot be read back.
  Result<QJsonObject> toJson() const;
  // All eleven keys are required; unknown keys are ignored.
  static Result<LivePerformanceSample> fromJson(const QJsonValue& value);

  bool operator==(const LivePerformanceSample&) const = default;
};

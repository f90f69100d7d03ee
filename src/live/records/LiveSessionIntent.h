#pragma once

#include "base/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// What a live session is for (intent.json): its description, which is also the session's name,
// and its goals in order.
struct LiveSessionIntent {
  QString description;
  QStringList goals;
  QDateTime updatedAt;

  // The intent as every writer stores it: the description trimmed (an empty one is kept), each goal
  // trimmed, blank goals dropped and the rest in their order.
  static LiveSessionIntent make(const QString& description, const QStringList& goals, const QDateTime& updatedAt);

  QJsonObject toJson() const;
  // All three keys are required; unknown keys are ignored.
  static Result<LiveSessionIntent> fromJson(const QJsonValue& value);

  bool operator==(const LiveSessionIntent&) const = default;
};

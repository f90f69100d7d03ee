#pragma once

#include "base/Error.h"
#include "live/records/LiveAnnotationDraft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What was learned from a session (insights.json). The application reads it when it loads a saved
// session and never writes it.
struct LiveSessionInsights {
  QString summary;
  QStringList questions;
  std::optional<QList<LiveAnnotationDraft>> annotationDrafts;
  QDateTime updatedAt;

  Result<QJsonObject> toJson() const;
  // "annotationDrafts" may be missing or null; one draft that does not decode fails the whole
  // record, as does a missing required key. Unknown keys are ignored.
  static Result<LiveSessionInsights> fromJson(const QJsonValue& value);

  bool operator==(const LiveSessionInsights&) const = default;
};

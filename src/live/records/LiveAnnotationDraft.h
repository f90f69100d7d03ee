#pragma once

#include "base/Error.h"
#include "retrieval/LiveSourceSuggestion.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

// A suggested annotation tied to the document passage it belongs to, kept in a session's
// insights. Identity is the id; equality compares every field.
struct LiveAnnotationDraft {
  QUuid id;
  QString title;
  QString body;
  LiveSourceSuggestion source;

  // Fails when the source cannot be written (see LiveSourceSuggestion::toJson).
  Result<QJsonObject> toJson() const;
  // All four keys are required, "source" in the suggestion's own form; unknown keys are ignored.
  static Result<LiveAnnotationDraft> fromJson(const QJsonValue& value);

  bool operator==(const LiveAnnotationDraft&) const = default;
};

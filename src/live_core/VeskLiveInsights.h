#pragma once

#include "base/Error.h"
#include "base/OrderedJsonWriter.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// What a model drew from a recording front end's session: summary points, open questions and
// action items, with the model's name, kept in the session folder as "insights.json". Not the
// application's own session insights, which share the file name but not the form.
struct VeskLiveInsights {
  QStringList summary;
  QStringList questions;
  QStringList actions;
  QString model;
  QDateTime updatedAt;

  static inline const QString fileName = QStringLiteral("insights.json");

  // All three lists without entries; an entry that is an empty string still counts.
  bool isEmpty() const;

  // Every key, sorted when written; the date in whole seconds, UTC, with "Z".
  OrderedJsonValue toJson() const;
  // Every key is required with its type, the date in that one form; other keys are ignored.
  static Result<VeskLiveInsights> fromJson(const QJsonValue& value);

  // The insights in the folder's "insights.json"; none when the file is missing, unreadable or
  // not insights.
  static std::optional<VeskLiveInsights> read(const QString& folder);
  // Replaces the folder's "insights.json" in one step. Empty insights write nothing and leave the
  // last ones on disk. The folder is not created, and a failure leaves what was there, as do insights
  // whose date has no written form (their file could not be read back).
  void write(const QString& folder) const;

  bool operator==(const VeskLiveInsights&) const = default;
};

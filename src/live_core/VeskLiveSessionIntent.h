#pragma once

#include "base/Error.h"
#include "base/OrderedJsonWriter.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// What a recording front end's session is about and what it should achieve, kept in the session
// folder as "intent.json". Not the application's own session intent: the two files share a name,
// not a form, and neither reads the other's.
struct VeskLiveSessionIntent {
  QString title;
  QString summary;
  QStringList goals;
  QDateTime updatedAt;

  static inline const QString fileName = QStringLiteral("intent.json");

  // Title, summary and every goal blank; the date plays no part.
  bool isEmpty() const;

  // Every key, sorted when written; the date in whole seconds, UTC, with "Z".
  OrderedJsonValue toJson() const;
  // Every key is required with its type, the date in that one form; other keys are ignored.
  static Result<VeskLiveSessionIntent> fromJson(const QJsonValue& value);

  // The intent in the folder's "intent.json"; none when the file is missing, unreadable or not
  // an intent.
  static std::optional<VeskLiveSessionIntent> read(const QString& folder);
  // Replaces the folder's "intent.json" in one step; an empty intent removes the file instead.
  // The folder is not created, and a failure leaves what was there, as does an intent whose date
  // has no written form (its file could not be read back).
  void write(const QString& folder) const;

  bool operator==(const VeskLiveSessionIntent&) const = default;
};

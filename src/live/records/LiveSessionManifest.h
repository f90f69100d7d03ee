#pragma once

#include "base/Error.h"
#include "base/StoredEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The manifest of a live session folder (session.json). Every field is mutable: the store of the
// running session updates it in place and rewrites the file. A folder whose manifest does not
// decode is no saved session.
struct LiveSessionManifest {
  enum class Status { recording, stopped, interrupted };

  QString id;  // the folder's name
  QString documentTitle;
  QString documentSource;  // may be empty
  QDateTime startedAt;
  QDateTime lastHeartbeatAt;
  std::optional<QDateTime> stoppedAt;  // absent while recording and for a session marked interrupted
  qint64 durationMs = 0;
  Status status = Status::recording;
  // The joined audio inside the folder. Only a plain file name is ever read back: a path, "." or
  // "..", which a copied-in folder could use to point replay at any file, reads as absent.
  std::optional<QString> audioFile;
  // The user's own recording a session was imported from; only ever read.
  std::optional<QString> importedAudioPath;

  // Compact object by field names; absent optionals are left out.
  QJsonObject toJson() const;
  // Missing or null optionals read as absent; a missing required key, a value of the wrong type,
  // an unknown status or a date in another form fails the record. Unknown keys are ignored.
  static Result<LiveSessionManifest> fromJson(const QJsonValue& value);

  // A name that stays inside its folder: not empty, no "/", not "." or "..".
  static bool isPlainFileName(const QString& name);

  bool operator==(const LiveSessionManifest&) const = default;
};

template <>
struct StoredEnumCases<LiveSessionManifest::Status> {
  static constexpr std::array<std::pair<LiveSessionManifest::Status, std::string_view>, 3> cases{{
      {LiveSessionManifest::Status::recording, "recording"},
      {LiveSessionManifest::Status::stopped, "stopped"},
      {LiveSessionManifest::Status::interrupted, "interrupted"},
  }};
};

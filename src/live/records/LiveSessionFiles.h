#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// File helpers shared by the writer and the readers of live session folders.
namespace LiveSessionFiles {

// The object as the session files hold it: compact, no line feed after it.
QByteArray compact(const QJsonObject& object);
// The JSON object in the file, or none when it cannot be read or is no object.
std::optional<QJsonObject> readObject(const QString& path);
// Replaces the file whole through a temporary file and an atomic rename, so a crash leaves the
// old content or the new, never a mix.
Result<void> saveAtomically(const QString& path, const QByteArray& bytes);

// The record decoded from a JSON file, or none when the file is missing or the record fails.
template <typename Record>
std::optional<Record> readRecord(const QString& path) {
  const std::optional<QJsonObject> object = readObject(path);
  if (!object) return std::nullopt;
  auto record = Record::fromJson(*object);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace LiveSessionFiles

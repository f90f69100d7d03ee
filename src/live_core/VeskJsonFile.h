#pragma once

#include "base/InternetDateTime.h"
#include "base/OrderedJsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON files of the core: its session records and the tokenizer's vocabulary.
namespace VeskJsonFile {

// The JSON object the file holds; none when it cannot be read, is not JSON or is not an object.
std::optional<QJsonObject> readObject(const QString& path);

// The record in the folder's file of that name; none when the file is missing, unreadable or not
// such a record.
template <typename Record>
std::optional<Record> readRecord(const QString& folder) {
  const std::optional<QJsonObject> object = readObject(QDir(folder).filePath(Record::fileName));
  if (!object) return std::nullopt;
  auto record = Record::fromJson(*object);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// A JSON array of the texts.
OrderedJsonValue textList(const QStringList& texts);

// The records' written form: pretty, keys sorted, "/" escaped.
QByteArray encode(const OrderedJsonValue& object);

// Replaces the file in one step through a temporary file beside it, so a reader sees the old
// bytes or the new ones; false, with any earlier file left as it was, when that fails (a missing
// folder, say).
bool saveAtomically(const QString& path, const QByteArray& bytes);

// Writes the record into the folder's file of that name as saveAtomically does. A record whose date
// has no written form (invalid, or outside years 0 to 9999) is not written: its file could not be
// read back, and it would replace one that can.
template <typename Record>
bool writeRecord(const Record& record, const QString& folder) {
  if (!InternetDateTime::fromText(InternetDateTime::toText(record.updatedAt))) return false;
  return saveAtomically(QDir(folder).filePath(Record::fileName), encode(record.toJson()));
}

}  // namespace VeskJsonFile

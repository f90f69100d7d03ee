#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <limits>
#include <optional>

// Readers for fields of JSON objects, in three families by what a caller needs when a field is
// missing or of the wrong kind:
// - record files (string, number, ...): a field of the wrong kind reads as absent, so fromJson()
//   can refuse a record instead of inventing values;
// - provider replies (optional..., required...): a member that is missing or null is absent, one
//   of the wrong type fails the whole reply, so nothing half-read is ever used;
// - live-session lines (require...): each failure names the field it could not read, so a
//   skipped line in a session file can be explained.
namespace JsonFields {

// Record files.

// Dates in our JSON files are seconds since 2001-01-01 00:00:00 UTC, with fraction.
inline const QDateTime& referenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
  return date;
}
inline double secondsSinceReferenceDate(const QDateTime& instant) {
  return static_cast<double>(referenceDate().msecsTo(instant)) / 1000.0;
}
inline QDateTime dateFromReferenceSeconds(double seconds) {
  return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

inline std::optional<QString> string(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

inline std::optional<double> number(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
  return value.toDouble();
}

// Whole numbers only, within 32 bits.
inline std::optional<int> integer(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}
inline std::optional<int> integer(const QJsonObject& json, const QString& key) { return integer(json.value(key)); }

inline std::optional<QDateTime> date(const QJsonObject& json, const QString& key) {
  const auto seconds = number(json, key);
  if (!seconds) return std::nullopt;
  return dateFromReferenceSeconds(*seconds);
}

// A list of strings; any other element refuses the whole list.
inline std::optional<QStringList> strings(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isArray()) return std::nullopt;
  QStringList result;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString()) return std::nullopt;
    result << item.toString();
  }
  return result;
}

// A list of whole numbers within 32 bits; any other element refuses the whole list.
inline std::optional<QList<int>> integers(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isArray()) return std::nullopt;
  QList<int> result;
  for (const QJsonValue& item : value.toArray()) {
    const auto number = integer(item);
    if (!number) return std::nullopt;
    result << *number;
  }
  return result;
}

// Provider replies.

// The body as a JSON object, or a failure when it is not one.
Result<QJsonObject> object(const QByteArray& body);
// The body as a JSON array, or a failure when it is not one.
Result<QJsonArray> array(const QByteArray& body);

Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key);
Result<QString> requiredString(const QJsonObject& object, const QString& key);
Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key);
Result<std::optional<double>> optionalNumber(const QJsonObject& object, const QString& key);
// A whole number within 64 bits; a fraction, a number out of range or another type fails. JSON
// does not tell 5 from 5.0, so both read as 5.
Result<std::optional<qint64>> optionalInteger(const QJsonObject& object, const QString& key);
Result<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, const QString& key);
Result<std::optional<QJsonArray>> optionalArray(const QJsonObject& object, const QString& key);
Result<QJsonArray> requiredArray(const QJsonObject& object, const QString& key);
// An element of an array that must be an object.
Result<QJsonObject> objectElement(const QJsonValue& element, const QString& arrayKey);

// The readable failure for a member of the wrong type.
std::unexpected<Error> wrongType(const QString& key, const char* expected);

// A JSON number that is a whole number in the range of qint64; none for anything else.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// Live-session lines.

Result<QString> requireString(const QJsonObject& object, const QString& key);
Result<qint64> requireInteger(const QJsonObject& object, const QString& key);
Result<double> requireNumber(const QJsonObject& object, const QString& key);
Result<QUuid> requireUuid(const QJsonObject& object, const QString& key);
Result<bool> requireBool(const QJsonObject& object, const QString& key);
// A list of strings; any other element refuses the whole list.
Result<QStringList> requireStrings(const QJsonObject& object, const QString& key);
Result<QJsonObject> requireObject(const QJsonObject& object, const QString& key);
Result<QJsonArray> requireArray(const QJsonObject& object, const QString& key);
// A date in the InternetDateTime form; any other text fails.
Result<QDateTime> requireInternetDate(const QJsonObject& object, const QString& key);
// Whether an optional field is left out: missing or null. A present one is read with require….
bool absent(const QJsonObject& object, const QString& key);

// Upper-case canonical text without braces, as the session files store ids.
QString uuidText(const QUuid& id);

}  // namespace JsonFields

#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <optional>

// Strict readers for record fields in JSON objects: a field of the wrong kind reads as absent,
// so fromJson() can refuse a record instead of inventing values.
namespace JsonFields {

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
inline std::optional<int> integer(const QJsonObject& json, const QString& key) {
  const auto value = number(json, key);
  if (!value || *value != std::floor(*value) || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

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

}  // namespace JsonFields

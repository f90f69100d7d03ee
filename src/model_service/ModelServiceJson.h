/*
 * Reads typed fields out of a JSON object with three outcomes: an error for a wrong type, an empty
 * optional for a missing or null key, or the value. The optional readers share this shape, and
 * required() takes the result of one of them and turns the empty case into an error as well.
 */
#pragma once

#include "base/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

// Strict readers for the model-service records: a key that is present must hold the right type
// (null counts as absent), so a malformed message fails as a whole instead of being half-read.
namespace ModelServiceJson {

inline Result<std::optional<QString>> optionalString(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return std::optional<QString>();
  if (!value.isString()) return fail(QStringLiteral("\"%1\" is not a string").arg(key));
  return std::optional<QString>(value.toString());
}

inline Result<std::optional<double>> optionalNumber(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return std::optional<double>();
  if (!value.isDouble()) return fail(QStringLiteral("\"%1\" is not a number").arg(key));
  return std::optional<double>(value.toDouble());
}

inline Result<std::optional<qint64>> optionalInteger(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return std::optional<qint64>();
  const double number = value.toDouble();
  if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.007199254740992e15) {
    return fail(QStringLiteral("\"%1\" is not an integer").arg(key));
  }
  return std::optional<qint64>(value.toInteger());
}

inline Result<std::optional<bool>> optionalBool(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return std::optional<bool>();
  if (!value.isBool()) return fail(QStringLiteral("\"%1\" is not a Boolean").arg(key));
  return std::optional<bool>(value.toBool());
}

template <typename T>
Result<T> required(const Result<std::optional<T>>& read, const QString& key) {
  if (!read) return std::unexpected(read.error());
  // Tests presence, not the value: a Boolean false or a 0 that was read passes.
  if (!*read) return fail(QStringLiteral("\"%1\" is missing").arg(key));
  return **read;
}

}  // namespace ModelServiceJson

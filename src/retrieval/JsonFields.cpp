/*
 * Reads required fields out of a JSON object, turning a missing key, a wrong type or an unusable
 * value into an error that names the key. Each typed reader first gets the raw value through a
 * shared lookup and passes that lookup's error on unchanged. The id reader builds on the string
 * reader, and uuidText writes ids in a form it accepts.
 */
#include "retrieval/JsonFields.h"

#include <QJsonValue>

#include <cmath>

namespace json_fields {

namespace {

// Tells a missing key from one that holds null: null is returned as a value, and the callers' type
// checks then refuse it.
Result<QJsonValue> require(const QJsonObject& object, const QString& key) {
  const auto it = object.constFind(key);
  if (it == object.constEnd()) return fail(QStringLiteral("The field \"%1\" is missing.").arg(key));
  return it.value();
}

}  // namespace

Result<QString> requireString(const QJsonObject& object, const QString& key) {
  const auto value = require(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isString()) return fail(QStringLiteral("The field \"%1\" is not text.").arg(key));
  return value->toString();
}

Result<qint64> requireInteger(const QJsonObject& object, const QString& key) {
  const auto value = require(object, key);
  if (!value) return std::unexpected(value.error());
  // 2^63 is exactly representable, so this keeps the conversion below in range.
  constexpr double limit = 9223372036854775808.0;
  const double number = value->toDouble();
  if (!value->isDouble() || std::trunc(number) != number || number >= limit || number < -limit) {
    return fail(QStringLiteral("The field \"%1\" is not a whole number.").arg(key));
  }
  // Reads the stored integer itself, because a double cannot hold every whole number above 2^53;
  // the cast is only the fallback.
  return value->toInteger(static_cast<qint64>(number));
}

Result<double> requireNumber(const QJsonObject& object, const QString& key) {
  const auto value = require(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isDouble()) return fail(QStringLiteral("The field \"%1\" is not a number.").arg(key));
  return value->toDouble();
}

Result<QUuid> requireUuid(const QJsonObject& object, const QString& key) {
  const auto text = requireString(object, key);
  if (!text) return std::unexpected(text.error());
  static const QString nil = QUuid().toString(QUuid::WithoutBraces);
  const QUuid id = QUuid::fromString(*text);
  // Only the bare 36-character form is an id; QUuid would also take braces.
  if (text->size() != 36 || (id.isNull() && *text != nil)) {
    return fail(QStringLiteral("The field \"%1\" is not an id.").arg(key));
  }
  return id;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace json_fields

/*
 * Wraps a JSON value of any kind and renders it as text, so that tool arguments of mixed types can
 * be handled as plain strings.
 */
#include "ai/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

JSONValue JSONValue::fromJson(const QJsonValue& value) {
  JSONValue result;
  switch (value.type()) {
    case QJsonValue::String:
    case QJsonValue::Double:
    case QJsonValue::Bool:
    case QJsonValue::Object:
    case QJsonValue::Array: result.value_ = value; break;
    case QJsonValue::Null:
    // Nothing is assigned, so the result keeps its default null and an undefined value never gets
    // stored.
    case QJsonValue::Undefined: break;
  }
  return result;
}

QString JSONValue::stringValue() const {
  switch (value_.type()) {
    case QJsonValue::String: return value_.toString();
    case QJsonValue::Double: {
      const double number = value_.toDouble();
      // 2^63 is exactly representable; anything at or beyond it does not fit a signed 64-bit value.
      constexpr double limit = 9223372036854775808.0;
      // The range test protects the cast, which is undefined for a double outside the 64-bit
      // range. The lower bound is included because -2^63 itself fits. So 3.0 gives "3", while 2.5
      // fails the rounding test and 1e19 the range test, and both take the shortest form below.
      if (std::isfinite(number) && number == std::round(number) && number >= -limit && number < limit) {
        return QString::number(static_cast<qint64>(number));
      }
      return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return value_.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value_.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value_.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
  }
  return {};
}

QMap<QString, QString> stringArguments(const JSONArguments& arguments) {
  QMap<QString, QString> texts;
  // Null arguments keep their key and map to empty text, so they look the same as an empty string.
  for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) texts.insert(it.key(), it.value().stringValue());
  return texts;
}

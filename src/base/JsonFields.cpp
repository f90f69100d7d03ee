/*
 * Reads typed values out of JSON and reports a missing or mistyped member as an error instead of a
 * default. A body is first parsed into an object or array, whose members are then read one at a
 * time by key. One group of readers treats null like a missing member; the other looks members up
 * through requireValue, then checks their type, and hands a lookup error on unchanged. Nothing is
 * kept between calls apart from one constant text.
 */
#include "base/JsonFields.h"

#include "base/InternetDateTime.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace JsonFields {

// The expected text brings its own article, as in "a string". Both placeholders are filled by one
// arg call, so a "%2" inside the key is not replaced.
std::unexpected<Error> wrongType(const QString& key, const char* expected) {
  return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is not %2.")
                  .arg(key, QString::fromLatin1(expected)));
}

Result<QJsonObject> object(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not JSON."));
  }
  // Parsing alone does not settle this: "[]" is valid JSON and gets this far. An empty body has
  // already failed as not JSON.
  if (!document.isObject()) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not a JSON object."));
  }
  return document.object();
}

Result<QJsonArray> array(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not JSON."));
  }
  if (!document.isArray()) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not a JSON array."));
  }
  return document.array();
}

namespace {
// QJsonObject::value gives an undefined value for a key that is not there, while a written null
// gives a null value; both count as left out.
bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// The value as a whole number within 64 bits, or none.
std::optional<qint64> jsonWholeNumber(const QJsonValue& value) {
  // 2^63 is exactly representable, so this keeps the conversion below in range.
  constexpr double limit = 9223372036854775808.0;
  const double number = value.toDouble();
  if (!value.isDouble() || std::trunc(number) != number || number >= limit || number < -limit) return std::nullopt;
  // toInteger returns the stored integer, so 9007199254740993 keeps its last digit, which a double
  // would round to 9007199254740992. The cast value is only the fallback.
  return value.toInteger(static_cast<qint64>(number));
}
}  // namespace

// Success has two shapes: null or no member gives an empty optional, while "" gives an optional
// holding an empty string. The number 5 is an error, not the text "5". The other optional readers
// follow the same pattern.
Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<QString>();
  if (!value.isString()) return wrongType(key, "a string");
  return std::optional<QString>(value.toString());
}

Result<QString> requiredString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  // Null is reported as missing, not as a wrong type, so this test has to come before isString.
  if (absent(value)) {
    return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is missing.").arg(key));
  }
  if (!value.isString()) return wrongType(key, "a string");
  return value.toString();
}

Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<bool>();
  // Nothing is converted: 0, 1 and "true" all fail.
  if (!value.isBool()) return wrongType(key, "true or false");
  return std::optional<bool>(value.toBool());
}

Result<std::optional<double>> optionalNumber(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<double>();
  if (!value.isDouble()) return wrongType(key, "a number");
  return std::optional<double>(value.toDouble());
}

Result<std::optional<qint64>> optionalInteger(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<qint64>();
  const std::optional<qint64> number = jsonWholeNumber(value);
  // Absence was dealt with above, so no number here means a wrong type, a fraction or a value out
  // of range.
  if (!number) return wrongType(key, "a whole number");
  return number;
}

Result<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<QJsonObject>();
  if (!value.isObject()) return wrongType(key, "an object");
  return std::optional<QJsonObject>(value.toObject());
}

Result<std::optional<QJsonArray>> optionalArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<QJsonArray>();
  if (!value.isArray()) return wrongType(key, "an array");
  return std::optional<QJsonArray>(value.toArray());
}

Result<QJsonArray> requiredArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  // Only a missing or null member fails here; an empty array is a valid result.
  if (absent(value)) {
    return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is missing.").arg(key));
  }
  if (!value.isArray()) return wrongType(key, "an array");
  return value.toArray();
}

Result<QJsonObject> objectElement(const QJsonValue& element, const QString& arrayKey) {
  // An element has no key of its own, so the message names the array it came from.
  if (!element.isObject()) return wrongType(arrayKey, "a list of objects");
  return element.toObject();
}

namespace {

// Tells only whether the key exists. A member written as null is found and returned, so the
// caller's type check refuses it as the wrong type, not as missing.
Result<QJsonValue> requireValue(const QJsonObject& object, const QString& key) {
  const auto it = object.constFind(key);
  if (it == object.constEnd()) return fail(QStringLiteral("The field \"%1\" is missing.").arg(key));
  return it.value();
}

}  // namespace

Result<QString> requireString(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isString()) return fail(QStringLiteral("The field \"%1\" is not text.").arg(key));
  return value->toString();
}

std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // 2^63 itself is out of range; every double below it converts exactly.
  constexpr double limit = 9223372036854775808.0;
  // The range must be tested before the cast, since converting a double outside qint64 is
  // undefined. The bounds are uneven: -2^63 fits and passes, 2^63 does not. 5.0 passes as 5, while
  // 5.5 differs from its floor and fails.
  if (!std::isfinite(number) || number != std::floor(number) || number < -limit || number >= limit) {
    return std::nullopt;
  }
  return static_cast<qint64>(number);
}

Result<qint64> requireInteger(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  // Uses the reader that keeps every digit of a stored integer, so large values do not pass
  // through a double.
  const std::optional<qint64> number = jsonWholeNumber(*value);
  if (!number) return fail(QStringLiteral("The field \"%1\" is not a whole number.").arg(key));
  return *number;
}

Result<double> requireNumber(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isDouble()) return fail(QStringLiteral("The field \"%1\" is not a number.").arg(key));
  return value->toDouble();
}

Result<QUuid> requireUuid(const QJsonObject& object, const QString& key) {
  const auto text = requireString(object, key);
  if (!text) return std::unexpected(text.error());
  // fromString returns the null id both for unreadable text and for the null id written out.
  // Comparing with this text tells the two apart, so a written null id is accepted.
  static const QString nil = QUuid().toString(QUuid::WithoutBraces);
  const QUuid id = QUuid::fromString(*text);
  // Only the bare 36-character form is an id; QUuid would also take braces.
  if (text->size() != 36 || (id.isNull() && *text != nil)) {
    return fail(QStringLiteral("The field \"%1\" is not an id.").arg(key));
  }
  return id;
}

Result<bool> requireBool(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isBool()) return fail(QStringLiteral("The field \"%1\" is not true or false.").arg(key));
  return value->toBool();
}

Result<QStringList> requireStrings(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  // Shared by both failures below, so a value that is no list and a list with one wrong item give
  // the same message.
  const auto wrong = [&] { return fail(QStringLiteral("The field \"%1\" is not a list of texts.").arg(key)); };
  if (!value->isArray()) return wrong();
  QStringList result;
  for (const QJsonValue& item : value->toArray()) {
    // One bad item drops the items already collected; an empty list succeeds with no texts.
    if (!item.isString()) return wrong();
    result << item.toString();
  }
  return result;
}

Result<QJsonObject> requireObject(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isObject()) return fail(QStringLiteral("The field \"%1\" is not an object.").arg(key));
  return value->toObject();
}

Result<QJsonArray> requireArray(const QJsonObject& object, const QString& key) {
  const auto value = requireValue(object, key);
  if (!value) return std::unexpected(value.error());
  if (!value->isArray()) return fail(QStringLiteral("The field \"%1\" is not a list.").arg(key));
  return value->toArray();
}

Result<QDateTime> requireInternetDate(const QJsonObject& object, const QString& key) {
  const auto text = requireString(object, key);
  if (!text) return std::unexpected(text.error());
  const auto date = InternetDateTime::fromText(*text);
  // Text in another form, such as "2026-03-01", fails here as not a date; a number has already
  // failed in requireString as not text.
  if (!date) return fail(QStringLiteral("The field \"%1\" is not a date.").arg(key));
  return *date;
}

// Ask this before a require reader when a field is optional, because those readers fail on null as
// well as on a missing key.
bool absent(const QJsonObject& object, const QString& key) { return absent(object.value(key)); }

// QUuid writes its hex digits in lower case, hence the conversion. requireUuid takes the result
// back, as it has 36 characters and fromString accepts either case.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace JsonFields

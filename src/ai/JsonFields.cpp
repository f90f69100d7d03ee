/*
 * Reads typed members out of provider replies and turns each mismatch into a readable failure.
 * `object` or `array` parses the body first, and the member readers then work on the result. They
 * share one order: look the key up, settle absence through `absent`, check the type, convert. The
 * type check has to precede the conversion, because Qt's converters return a default such as an
 * empty string or 0 for the wrong type instead of reporting it.
 */
#include "ai/JsonFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace JsonFields {

// For the key "text" and "a string" the message ends in `"text" is not a string.`, so `expected`
// must carry its own article. Passing both values to one `arg` call replaces them in a single
// pass, which keeps a key containing "%2" intact.
std::unexpected<Error> wrongType(const QString& key, const char* expected) {
  return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is not %2.")
                  .arg(key, QString::fromLatin1(expected)));
}

Result<QJsonObject> object(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  // Tested before the shape, because a failed parse yields a null document that would otherwise be
  // reported as "not a JSON object".
  if (error.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not JSON."));
  }
  // Valid JSON of another shape, such as `[1]`, ends here.
  if (!document.isObject()) {
    return fail(QStringLiteral("The provider's reply could not be read: it is not a JSON object."));
  }
  return document.object();
}

// The counterpart of `object` for bodies whose top level is a list; `[]` is accepted.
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
// `QJsonObject::value` returns undefined for a key that is not there and null for an explicit
// null; both count as absent.
bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
}  // namespace

// Three outcomes: `{"k":null}` gives success without a value, `{"k":""}` a value that is empty
// text, and `{"k":5}` a failure.
Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<QString>();
  if (!value.isString()) return wrongType(key, "a string");
  return std::optional<QString>(value.toString());
}

Result<QString> requiredString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  // An explicit null is reported as missing too, not as a wrong type.
  if (absent(value)) {
    return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is missing.").arg(key));
  }
  if (!value.isString()) return wrongType(key, "a string");
  return value.toString();
}

Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<bool>();
  if (!value.isBool()) return wrongType(key, "true or false");
  return std::optional<bool>(value.toBool());
}

Result<std::optional<double>> optionalNumber(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) return std::optional<double>();
  // Numbers sent as text, such as "5", are refused rather than converted.
  if (!value.isDouble()) return wrongType(key, "a number");
  return std::optional<double>(value.toDouble());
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

// Only presence and type are required; an empty array passes, and its elements are left for the
// caller to check, for example with `objectElement`.
Result<QJsonArray> requiredArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (absent(value)) {
    return fail(QStringLiteral("The provider's reply could not be read: \"%1\" is missing.").arg(key));
  }
  if (!value.isArray()) return wrongType(key, "an array");
  return value.toArray();
}

// The failure names the array's key, since an element has no key of its own.
Result<QJsonObject> objectElement(const QJsonValue& element, const QString& arrayKey) {
  if (!element.isObject()) return wrongType(arrayKey, "a list of objects");
  return element.toObject();
}

}  // namespace JsonFields

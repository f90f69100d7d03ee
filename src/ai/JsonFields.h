#pragma once

#include "app/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict reading of provider replies: a member that is missing or null is absent; a member of
// the wrong JSON type fails the whole reply, so nothing half-read is ever used.
namespace JsonFields {

// The body as a JSON object, or a failure when it is not one.
Result<QJsonObject> object(const QByteArray& body);
// The body as a JSON array, or a failure when it is not one.
Result<QJsonArray> array(const QByteArray& body);

Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key);
Result<QString> requiredString(const QJsonObject& object, const QString& key);
Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key);
Result<std::optional<double>> optionalNumber(const QJsonObject& object, const QString& key);
Result<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, const QString& key);
Result<std::optional<QJsonArray>> optionalArray(const QJsonObject& object, const QString& key);
Result<QJsonArray> requiredArray(const QJsonObject& object, const QString& key);
// An element of an array that must be an object.
Result<QJsonObject> objectElement(const QJsonValue& element, const QString& arrayKey);

// The readable failure for a member of the wrong type.
std::unexpected<Error> wrongType(const QString& key, const char* expected);

}  // namespace JsonFields

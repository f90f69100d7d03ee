#pragma once

#include "app/Error.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// Readers for the required fields of the live records' JSON forms. Each names the field it
// could not read, so a skipped line in a session file can be explained.
namespace json_fields {

Result<QString> requireString(const QJsonObject& object, const QString& key);
Result<qint64> requireInteger(const QJsonObject& object, const QString& key);
Result<double> requireNumber(const QJsonObject& object, const QString& key);
Result<QUuid> requireUuid(const QJsonObject& object, const QString& key);

// Upper-case canonical text without braces, as the session files store ids.
QString uuidText(const QUuid& id);

}  // namespace json_fields

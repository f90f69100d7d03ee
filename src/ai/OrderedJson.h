#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Compact JSON written with members in the order given, for replies whose readers see the keys
// in the order the record declares them. Values are JSON texts made by these functions.
namespace OrderedJson {

QByteArray string(const QString& text);
QByteArray integer(qint64 value);
QByteArray array(const QList<QByteArray>& elements);
QByteArray object(const QList<std::pair<QString, QByteArray>>& members);

}  // namespace OrderedJson

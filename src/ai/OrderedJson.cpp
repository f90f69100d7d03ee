#include "ai/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OrderedJson {

QByteArray string(const QString& text) {
  // The one-element array lets the JSON writer do the escaping; its brackets are cut off.
  const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray integer(qint64 value) { return QByteArray::number(value); }

QByteArray array(const QList<QByteArray>& elements) { return '[' + elements.join(',') + ']'; }

QByteArray object(const QList<std::pair<QString, QByteArray>>& members) {
  QList<QByteArray> written;
  written.reserve(members.size());
  for (const auto& [key, value] : members) written.append(string(key) + ':' + value);
  return '{' + written.join(',') + '}';
}

}  // namespace OrderedJson

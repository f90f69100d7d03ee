/*
 * Reads a file as one JSON object and, the other way, turns a value into bytes and puts them in
 * place; failures come back as an empty optional or false.
 */
#include "live_core/VeskJsonFile.h"

#include "base/JsonFields.h"

#include <QFile>
#include <QSaveFile>

namespace VeskJsonFile {

std::optional<QJsonObject> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  Result<QJsonObject> object = JsonFields::object(file.readAll());
  if (!object) return std::nullopt;
  return std::move(*object);
}

OrderedJsonValue textList(const QStringList& texts) {
  OrderedJsonValue list = OrderedJsonValue::array();
  for (const QString& text : texts) list.append(text);
  return list;
}

QByteArray encode(const OrderedJsonValue& object) {
  return OrderedJsonWriter::write(object, {.format = OrderedJsonWriter::Format::pretty,
                                           .keyOrder = OrderedJsonWriter::KeyOrder::sorted,
                                           .escapeSlashes = true});
}

bool saveAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // The order matters: commit runs only once all bytes were accepted, and without it QSaveFile
  // discards the temporary file.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace VeskJsonFile

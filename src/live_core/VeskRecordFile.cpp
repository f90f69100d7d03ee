/*
 * Reads a JSON object from a file, and builds and saves the bytes of one, reporting failure
 * through the return value alone.
 */
#include "live_core/VeskRecordFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace VeskRecordFile {

std::optional<QJsonObject> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  // A valid document with an array at its root gives nullopt too, just like a file that cannot be
  // opened or parsed.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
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
  // The && chain reaches commit only after a full write; until commit replaces it, an earlier file
  // at path stays as it was.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace VeskRecordFile

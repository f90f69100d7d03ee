/*
 * Reads and writes whole session files in one go, through memory. Reading folds every failure into
 * an empty result, while writing reports the path and the reason.
 */
#include "live/records/LiveSessionFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace LiveSessionFiles {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

Result<void> saveAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // The steps run in order and stop at the first failure. Until commit() succeeds the target keeps
  // its old content.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return fail(QStringLiteral("Couldn't write %1: %2.").arg(path, file.errorString()));
  }
  return {};
}

}  // namespace LiveSessionFiles

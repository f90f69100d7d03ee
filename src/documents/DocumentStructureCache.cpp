#include "documents/DocumentStructureCache.h"

#include "app/JsonFields.h"
#include "documents/DocumentIdentity.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

DocumentStructureCache::DocumentStructureCache(const QString& folder)
    : folder_(folder.isEmpty() ? StandardFolders::cacheFolder(QStringLiteral("DocumentStructure"))
                               : QDir::cleanPath(folder)) {}

QString DocumentStructureCache::filePath(const QString& documentId) const {
  return QDir(folder_).filePath(DocumentIdentity::sha256Hex(documentId) + QStringLiteral(".json"));
}

std::optional<QList<Section>> DocumentStructureCache::read(const QString& documentId, int pageCount) const {
  QFile file(filePath(documentId));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject json = document.object();
  if (JsonFields::number(json, QStringLiteral("version")) != double(version) ||
      JsonFields::number(json, QStringLiteral("pageCount")) != double(pageCount)) {
    return std::nullopt;
  }
  const QJsonValue entries = json.value(QStringLiteral("sections"));
  if (!entries.isArray()) return std::nullopt;
  QList<Section> sections;
  for (const QJsonValue& entry : entries.toArray()) {
    const auto section = Section::fromJson(entry.toObject());
    if (!section || section->pageIndex >= pageCount) return std::nullopt;
    sections.append(*section);
  }
  return sections;
}

Result<void> DocumentStructureCache::write(const QString& documentId, int pageCount,
                                           const QList<Section>& sections) const {
  if (!QDir().mkpath(folder_)) return fail(QStringLiteral("Could not create the cache folder \"%1\".").arg(folder_));
  QJsonArray entries;
  for (const Section& section : sections) entries.append(section.toJson());
  const QJsonObject json{{QStringLiteral("version"), version},
                         {QStringLiteral("pageCount"), pageCount},
                         {QStringLiteral("sections"), entries}};
  QSaveFile file(filePath(documentId));
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("Could not write the outline cache: %1").arg(file.errorString()));
  }
  file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
  if (!file.commit()) return fail(QStringLiteral("Could not write the outline cache: %1").arg(file.errorString()));
  return {};
}

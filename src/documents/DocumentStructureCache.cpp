#include "documents/DocumentStructureCache.h"

#include "base/JsonFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

DocumentStructureCache::DocumentStructureCache(const QString& folder)
    : folder_(folder, QStringLiteral("DocumentStructure")) {}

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
  QJsonArray entries;
  for (const Section& section : sections) entries.append(section.toJson());
  const QJsonObject json{{QStringLiteral("version"), version},
                         {QStringLiteral("pageCount"), pageCount},
                         {QStringLiteral("sections"), entries}};
  return folder_.write(documentId, json, QStringLiteral("the outline cache"));
}

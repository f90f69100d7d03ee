#include "documents/text/PageTextCache.h"

#include "app/JsonFields.h"
#include "documents/DocumentIdentity.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace {
// Modification times are kept to the millisecond; anything closer counts as the same time.
constexpr double mtimeTolerance = 0.0005;
}  // namespace

std::optional<PageTextStamp> PageTextStamp::ofFile(const QString& path, int pageCount) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile()) return std::nullopt;
  return PageTextStamp{pageCount, info.size(),
                       JsonFields::secondsSinceReferenceDate(info.lastModified())};
}

PageTextCache::PageTextCache(const QString& folder)
    : folder_(folder.isEmpty() ? StandardFolders::cacheFolder(QStringLiteral("PageText")) : QDir::cleanPath(folder)) {}

QString PageTextCache::filePath(const QString& documentId) const {
  return QDir(folder_).filePath(DocumentIdentity::sha256Hex(documentId) + QStringLiteral(".json"));
}

std::optional<QStringList> PageTextCache::read(const QString& documentId, const PageTextStamp& stamp) const {
  QFile file(filePath(documentId));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject json = document.object();

  const auto storedVersion = JsonFields::number(json, QStringLiteral("version"));
  const auto pageCount = JsonFields::number(json, QStringLiteral("pageCount"));
  const auto fileSize = JsonFields::number(json, QStringLiteral("fileSize"));
  const auto fileMTime = JsonFields::number(json, QStringLiteral("fileMTime"));
  if (storedVersion != double(version) || pageCount != double(stamp.pageCount)) return std::nullopt;
  if (fileSize != double(stamp.fileSize) || !fileMTime || std::abs(*fileMTime - stamp.fileMTime) > mtimeTolerance) {
    return std::nullopt;
  }

  const QJsonValue pagesValue = json.value(QStringLiteral("pages"));
  if (!pagesValue.isArray()) return std::nullopt;
  const QJsonArray pages = pagesValue.toArray();
  if (pages.size() != stamp.pageCount) return std::nullopt;
  QStringList texts;
  texts.reserve(pages.size());
  for (const QJsonValue& page : pages) {
    if (!page.isString()) return std::nullopt;
    texts.append(page.toString());
  }
  return texts;
}

Result<void> PageTextCache::write(const QString& documentId, const PageTextStamp& stamp,
                                  const QStringList& pages) const {
  if (pages.size() != stamp.pageCount) {
    return fail(QStringLiteral("The page texts do not match the document's %1 pages.").arg(stamp.pageCount));
  }
  if (!QDir().mkpath(folder_)) {
    return fail(QStringLiteral("Could not create the cache folder \"%1\".").arg(folder_));
  }
  const QJsonObject json{{QStringLiteral("version"), version},
                         {QStringLiteral("pageCount"), stamp.pageCount},
                         {QStringLiteral("fileSize"), double(stamp.fileSize)},
                         {QStringLiteral("fileMTime"), stamp.fileMTime},
                         {QStringLiteral("pages"), QJsonArray::fromStringList(pages)}};
  QSaveFile file(filePath(documentId));
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("Could not write the page-text cache: %1").arg(file.errorString()));
  }
  file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
  if (!file.commit()) {
    return fail(QStringLiteral("Could not write the page-text cache: %1").arg(file.errorString()));
  }
  return {};
}

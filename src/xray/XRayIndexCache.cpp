/*
 * Keeps finished entity indexes on disk, so that a document's names need not be gathered again.
 * load and save both reach a key's file through cacheFolder(), which is made anew on each call.
 * save writes the page count beside the entries, and load compares it with the caller's before it
 * reads an entry.
 */
#include "xray/XRayIndexCache.h"

#include "base/JsonFields.h"
#include "documents/DocumentCacheFolder.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcXRayCache, "tarnwick.xray.cache")

const QString folderName = QStringLiteral("XRayIndex");

DocumentCacheFolder cacheFolder() {
  DocumentCacheFolder folder({}, folderName);
  QDir().mkpath(folder.path());
  // Said once: the index still works from the temporary folder, but it will not outlive it.
  static std::atomic_bool reported = false;
  // A path other than the usual one means the folder fell back. exchange runs after that test and
  // returns the old value, so a usual folder does not use up the warning and just one of several
  // threads logs it.
  if (folder.path() != QDir::cleanPath(StandardFolders::applicationCache() + u'/' + folderName) &&
      !reported.exchange(true)) {
    qCWarning(lcXRayCache).noquote() << "The user's cache folder cannot be created; X-Ray indexes are kept in"
                                     << folder.path();
  }
  return folder;
}

}  // namespace

namespace XRayIndexCache {

QUrl directoryURL() { return QUrl::fromLocalFile(cacheFolder().path()); }

QUrl fileURL(const QString& key) { return QUrl::fromLocalFile(cacheFolder().filePath(key)); }

std::optional<QList<XRayEntry>> load(const QString& key, int pageCount) {
  if (key.isEmpty()) return std::nullopt;
  QFile file(cacheFolder().filePath(key));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  // Text that does not parse gives a null document, which is no object either.
  if (!document.isObject()) return std::nullopt;
  const QJsonObject payload = document.object();
  const auto storedPageCount = JsonFields::integer(payload, QStringLiteral("pageCount"));
  const QJsonValue entries = payload.value(QStringLiteral("entries"));
  // An index saved from 12 pages is a miss when 13 are asked for.
  if (!storedPageCount || !entries.isArray() || *storedPageCount != pageCount) return std::nullopt;
  QList<XRayEntry> result;
  for (const QJsonValue& value : entries.toArray()) {
    if (!value.isObject()) return std::nullopt;
    auto entry = XRayEntry::fromJson(value.toObject());
    // One refused entry refuses the whole file, since a shortened list would pass for the complete
    // index.
    if (!entry) return std::nullopt;
    result.append(std::move(*entry));
  }
  // A stored empty list is a hit with no entries, not a miss.
  return result;
}

void save(const QList<XRayEntry>& entries, int pageCount, const QString& key) {
  if (key.isEmpty()) return;
  OrderedJsonValue list = OrderedJsonValue::array();
  for (const XRayEntry& entry : entries) list.append(entry.toJson());
  const OrderedJsonValue payload =
      OrderedJsonValue::object({{QStringLiteral("pageCount"), pageCount}, {QStringLiteral("entries"), list}});
  // Compact, keys in their fixed order, "/" escaped as "\/": the byte form of these files.
  OrderedJsonWriter::Options options;
  options.escapeSlashes = true;
  (void)cacheFolder().write(key, OrderedJsonWriter::write(payload, options), QStringLiteral("the X-Ray index cache"));
}

}  // namespace XRayIndexCache

#pragma once

#include "xray/XRayEntry.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Finished entity indexes, one compact JSON file per document id in
// $XDG_CACHE_HOME/Tarnwick/XRayIndex: {"pageCount":N,"entries":[…]}, named by the SHA-256 of the
// id. Failures are silent by design: a file that cannot be read is a miss, a write that fails
// leaves the old file, and the caller rebuilds the index either way.
namespace XRayIndexCache {

// The cache folder, created on each call (under the temporary folder when the user's cache
// folder cannot be made).
QUrl directoryURL();
// The file of a key, hashed exactly as given.
QUrl fileURL(const QString& key);

// The entries in their stored order when the key's file holds an index built from exactly
// `pageCount` pages; none for an empty key or a missing, damaged or stale file (left in place).
std::optional<QList<XRayEntry>> load(const QString& key, int pageCount);
// Replaces the key's file in one step; an empty key writes nothing.
void save(const QList<XRayEntry>& entries, int pageCount, const QString& key);

}  // namespace XRayIndexCache

#pragma once

#include "base/Error.h"

#include <QString>

// Which file of a document's folder a web page may load. A request names a path below the
// folder; it is served only when it is an existing regular file whose real location (links
// followed) lies inside the folder's real location, so neither "..", encoded dots nor a
// symbolic link reach anything else.
namespace WebDocumentFiles {
// The real path of the folder; empty when it does not exist.
QString canonicalFolder(const QString& folder);
// The real path of the file the request path names inside canonicalFolder, or why not.
Result<QString> resolve(const QString& canonicalFolder, const QString& requestPath);
// The app's own page resources, under ":/web/"; the same rules for the path.
Result<QString> resolveResource(const QString& requestPath);
}  // namespace WebDocumentFiles

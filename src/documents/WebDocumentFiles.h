#pragma once

#include "base/Error.h"

#include <QString>

#include <optional>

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

// The kinds of file a page shows as parts of itself.
enum class ShownKind { picture, stylesheet, font };
// What kind of shown file this is: its name says it, and its content does not say otherwise (a
// picture or a font begins as one; a stylesheet is text). None for every other file.
std::optional<ShownKind> shownKind(const QString& path);

// A file a local page of a site names by its absolute path. Like a browser's file page, it may
// show pictures, stylesheets and fonts from anywhere on the disk; any other kind of file only
// from its own folder and below, as resolve() serves them.
struct SiteFile {
  QString path;                    // real path, links followed
  bool inFolder = false;           // below the page's own folder
  std::optional<ShownKind> kind;   // always set for a file outside the folder
};
Result<SiteFile> resolveForSite(const QString& canonicalFolder, const QString& absolutePath);
}  // namespace WebDocumentFiles

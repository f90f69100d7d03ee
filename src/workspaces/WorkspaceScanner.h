#pragma once

#include "base/Error.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QList>
#include <QString>

// Turns a workspace folder into the tree of its openable documents. Reads only the file system,
// so it runs on any thread; every call is independent.
//
// Folders come first, then names in the file browser's order (case-blind, digit runs compared
// as numbers). Hidden entries and ".tarnwick" are skipped, a folder holding "session.json" is a
// live-session leaf whose contents are not read, a symbolic link to a folder is not followed
// (so a link back up cannot loop), and a folder with nothing listed inside is dropped. At most
// `maxDepth` folder levels below the root are read and at most `maxEntries` entries visited,
// listed or not; past the limit the rest of the tree is left out.
namespace WorkspaceScanner {
inline constexpr int defaultMaxDepth = 8;
inline constexpr int defaultMaxEntries = 5000;

// A folder that cannot be listed, anywhere in the tree, fails the whole scan.
Result<QList<WorkspaceFileItem>> scan(const QString& root, int maxDepth = defaultMaxDepth,
                                      int maxEntries = defaultMaxEntries);

// The path of `entry` below `root` ("/" between components, none leading or trailing); the
// entry's bare name when it does not lie under the root. Both are cleaned first.
QString relativePath(const QString& entry, const QString& root);
}  // namespace WorkspaceScanner

#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

// The folder that documents made by the application go to (downloaded PDFs, spreadsheet
// snapshots, clipboard notes), and the names they get there. Names from outside (a web
// address, a spreadsheet's title) never reach past the folder.
namespace DocumentStorageFolder {

// The name as one safe file name: path separators and control characters dropped, surrounding
// spaces and leading dots removed, kept within the file system's length limit. May be empty.
QString sanitizedFileName(const QString& name);

// Writes the bytes to a new file in `folder` (made when missing) named stem + extension, or,
// when that name is taken, stem + " 2" + extension, stem + " 3" + extension and so on; an
// existing file is never replaced. The stem is sanitized first (an empty one becomes
// "Untitled"); the extension includes its dot. Returns the new file's path; on failure no
// file is left behind.
Result<QString> writeNewFile(const QString& folder, const QString& stem, const QString& extension,
                             const QByteArray& bytes);

}  // namespace DocumentStorageFolder

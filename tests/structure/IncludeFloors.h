#pragma once

#include "structure/FolderTable.h"

#include <QString>
#include <QStringList>

// Checks every quoted include of the sources under a root (src/) against the folder table.
namespace IncludeFloors {

// The folder a source file belongs to, by its path relative to the root: its directory, except
// app/main.cpp, the entry point, which is "main".
QString folderOf(const QString& relativePath);

// Every problem found, each a sentence that names the file and line it comes from (paths as
// "<rootName>/…"): an include the table does not allow, a folder without a row, a name in the
// table without a row of its own, and a cycle between folders, in the includes or in the table.
// An include that names no file under the root (a system or generated header) is not checked.
QStringList problems(const QString& root, const FolderTable& table, const QString& rootName = QStringLiteral("src"));

}  // namespace IncludeFloors

#pragma once

#include <QDir>
#include <QString>

// Where a workspace keeps its own files, beside the reader's documents. Everything of ours goes
// under the hidden ".tarnwick" folder, which the scan never lists; captured web pages go under
// "web", which it does.
namespace WorkspaceFolders {
inline QString metadataFolderName() { return QStringLiteral(".tarnwick"); }
// <root>/.tarnwick
inline QString metadataFolder(const QString& root) { return QDir(root).filePath(metadataFolderName()); }
// <root>/.tarnwick/logs
inline QString logsFolder(const QString& root) { return QDir(metadataFolder(root)).filePath(QStringLiteral("logs")); }
// <root>/web
inline QString webFolder(const QString& root) { return QDir(root).filePath(QStringLiteral("web")); }
}  // namespace WorkspaceFolders

#pragma once

#include "workspaces/records/WorkspaceFileItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Writes small files and folders under a test folder, and prints scanned trees compactly.
namespace WorkspaceTree {
inline void touch(const QString& path, const QByteArray& content = "x") {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Each item as "<relative path>" (a folder with a "/" after it, a live session with "~"), in
// tree order, depth first.
inline QStringList outline(const QList<WorkspaceFileItem>& items) {
  QStringList lines;
  for (const WorkspaceFileItem& item : items) {
    QString line = item.relativePath;
    if (item.kind == WorkspaceFileItem::Kind::folder) line += QLatin1Char('/');
    if (item.kind == WorkspaceFileItem::Kind::liveSession) line += QLatin1Char('~');
    lines << line;
    lines += outline(item.children);
  }
  return lines;
}
}  // namespace WorkspaceTree

#pragma once

#include "editing/DocumentEditingSession.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// Files in the test's own home folder, and sessions over them.
namespace EditingTest {

inline QString path(const QString& name) { return QDir(TestEnvironment::home()).filePath(name); }

inline QString write(const QString& name, const QByteArray& bytes) {
  QFile file(path(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path(name);
}

inline QByteArray read(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

inline Result<std::shared_ptr<DocumentEditingSession>> tryOpen(const QString& file, DocumentEditingSession::Kind kind) {
  return DocumentEditingSession::open(QUrl::fromLocalFile(file), kind);
}

// A session over a file of this content; fails the test when it does not open.
inline std::shared_ptr<DocumentEditingSession> open(const QString& name, const QByteArray& bytes,
                                                    DocumentEditingSession::Kind kind) {
  Result<std::shared_ptr<DocumentEditingSession>> session = tryOpen(write(name, bytes), kind);
  EXPECT_TRUE(session) << (session ? "" : session.error().message.toStdString());
  return session ? *session : nullptr;
}

inline std::shared_ptr<DocumentEditingSession> openCSV(const QByteArray& bytes) {
  return open(QStringLiteral("table.csv"), bytes, DocumentEditingSession::Kind::csv);
}

// A one-cell selection, or the rectangle from one cell to another.
inline CSVCellRange cells(qint64 row, qint64 column) { return {{row, column}, {row, column}}; }
inline CSVCellRange cells(qint64 anchorRow, qint64 anchorColumn, qint64 extentRow, qint64 extentColumn) {
  return {{anchorRow, anchorColumn}, {extentRow, extentColumn}};
}

}  // namespace EditingTest

#pragma once

#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

// A fresh database file in the test's data folder, stamped by a manual clock.
class DatabaseTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    path = QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("test.sqlite"));
    db = std::make_unique<Database>(
        path, [this](const QString& s) { reports << s; }, clock);
  }

  void reopen() {
    db.reset();
    db = std::make_unique<Database>(
        path, [this](const QString& s) { reports << s; }, clock);
  }

  // Names from sqlite_master of one type, leaving out SQLite's own objects.
  QStringList schemaNames(const char* type) const {
    Statement query =
        db->prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name;");
    query.bindAll(QString::fromLatin1(type));
    QStringList names;
    while (query.next()) names << query.textOrEmpty(0);
    return names;
  }

  QStringList columns(const QString& table) const {
    Statement query = db->prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid;");
    query.bindAll(table);
    QStringList names;
    while (query.next()) names << query.textOrEmpty(0);
    return names;
  }

  int count(const char* sql) const {
    Statement query = db->prepare(sql);
    return query.next() ? query.integer(0) : -1;
  }

  // Runs raw SQL on the test's connection (rows written by other subsystems' own statements).
  void execSql(const QByteArray& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db->handle(), sql.constData(), nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.constData();
  }

  // Makes every write of the connection fail, as a full disk or a lost lock would.
  void makeWritesFail() { sqlite3_exec(db->handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr); }

  QString path;
  QStringList reports;
  std::unique_ptr<Database> db;
};

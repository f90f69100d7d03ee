#pragma once

#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

// What a damaged database file still holds, carried into a new database table by table and row by
// row. The damaged file is only read (never changed) with its schema's errors passed over, so that
// every table whose definition still reads is tried; a row that cannot be read, or that the new
// table refuses, is skipped and the rows after it are looked for.
class DatabaseRecovery {
 public:
  struct Table {
    QString name;
    int recovered = 0;
    // How many rows the damaged file says the table held (its own count, or an index's), when it
    // could say.
    std::optional<int> held;
  };

  // Copies into `into` (a database with the whole schema and no rows) what `damagedFile` still
  // holds; all of it is written in one transaction, so a failed commit leaves none.
  static DatabaseRecovery carryOver(const QString& damagedFile, sqlite3* into);
  // The name that the folder of a recovery's working copy starts with, beside the damaged file.
  static inline const QString workingFolderPrefix = QStringLiteral(".tarnwick-recovery-");

  const QList<Table>& tables() const { return tables_; }
  // The rows recovered of one table; 0 for one not tried.
  int recovered(const QString& table) const;
  // What came back, in words for the user: "237 of its 400 threads, 512 comments and 3 recent
  // documents were recovered"; empty when nothing of what the user knows came back.
  QString clause() const;
  // The first of those, short enough for a toast's one line: "237 threads recovered"; empty as the
  // clause is.
  QString headlineClause() const;

 private:
  QList<Table> tables_;
};

#pragma once

#include "app/Clock.h"
#include "persistence/FailureReporter.h"
#include "persistence/OpenEvent.h"
#include "persistence/PersistedRecentDocument.h"
#include "persistence/Statement.h"
#include "threads/PassageThread.h"
#include "threads/PassageThreadComment.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

struct sqlite3;

// The application database: one SQLite connection to tarnwick.sqlite, its schema (created and
// migrated on every open) and one typed operation per statement. Main thread only.
//
// Reads give their empty result when the database is unavailable or a statement fails. Writes
// return whether they were stored, so no caller reports success over a lost write. A database
// that cannot be opened (or only read) is logged as "[Database] CRITICAL: ..." and reported once.
class Database {
 public:
  static constexpr const char* fileName = "tarnwick.sqlite";

  // Opens (creating when missing) the database at `filePath` and brings its schema up to date.
  explicit Database(const QString& filePath, FailureReporter report = {}, Clock& clock = Clock::shared());
  // The application's database: tarnwick.sqlite in $XDG_DATA_HOME/Tarnwick, or in the temporary
  // folder (logged and reported) when there is no usable data folder.
  static std::unique_ptr<Database> openDefault(FailureReporter report = {}, Clock& clock = Clock::shared());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The connection, for code that prepares statements of its own; null when unavailable.
  sqlite3* handle() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  // False when the file opened read-only: every write will fail.
  bool isWritable() const { return db_ != nullptr && writable_; }
  const QString& path() const { return path_; }

  // A statement on this connection (invalid when the database is unavailable or the text is wrong).
  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  // Runs one statement with a single text parameter; true when it completed.
  bool run(std::string_view sql, const QString& text);
  // The instant an operation stamps on every row it writes.
  QDateTime now() const { return clock_.wallNow(); }

  // Recent documents, one row per source, newest first.
  bool recordRecentDocument(const QString& title, const QString& source, const QString& docType);
  bool deleteRecentDocument(const QString& source);
  QList<PersistedRecentDocument> recentDocuments(int limit, int offset) const;

  // Small pieces of application state as text values under text keys.
  bool setAppStateValue(const QString& key, const QString& value);
  std::optional<QString> appStateValue(const QString& key) const;

  // Passage threads and their comments.
  QList<PassageThread> passageThreads(const std::optional<QString>& documentId, std::optional<int> pageIndex,
                                      bool includeArchived) const;
  // False when the row was not stored, which includes an anchor or id that is already taken.
  bool insertPassageThread(const PassageThread& thread);
  // False when no row changed: unknown id, or the new anchor belongs to another active thread.
  bool updatePassageThreadAnchor(const QString& id, int pageIndex, const QString& quote);
  bool archivePassageThread(const QString& id, const QDateTime& at);
  QList<PassageThreadComment> passageThreadComments(const QString& threadId, bool includeArchived) const;
  bool insertPassageThreadComment(const PassageThreadComment& comment);
  bool deletePassageThreadComments(const QString& threadId);

  // Timing of an opened document becoming searchable.
  bool insertOpenEvent(const OpenEvent& event);

 private:
  void open(const FailureReporter& report);
  void runSchemaSteps();
  bool exec(const char* sql, QString* error = nullptr);
  // True when the last write changed at least one row.
  bool changedRows() const;

  QString path_;
  Clock& clock_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
};

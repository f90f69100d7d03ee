#include "persistence/Database.h"

#include "base/FileWriting.h"
#include "model_service/ModelServicePaths.h"
#include "persistence/AppDataFolder.h"
#include "persistence/DatabaseLog.h"
#include "persistence/DatabaseOpenAhead.h"
#include "persistence/DatabaseRecovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Every step is idempotent or fails harmlessly, so the steps run on every open and there is no
// schema version. quiz_session is created without quiz_title, which the first ALTER adds.
constexpr const char* schemaScript1 = R"sql(
CREATE TABLE IF NOT EXISTS reading_event (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_id TEXT NOT NULL,
  page_index INTEGER NOT NULL,
  dwell_ms INTEGER NOT NULL,
  read_at REAL NOT NULL,
  quiz_score REAL,
  revisit_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS quiz_session (
  id TEXT PRIMARY KEY,
  doc_id TEXT NOT NULL,
  doc_title TEXT NOT NULL,
  page_start INTEGER NOT NULL,
  page_end INTEGER NOT NULL,
  created_at REAL NOT NULL,
  completed_at REAL,
  score_percent REAL
);
CREATE TABLE IF NOT EXISTS quiz_question (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  page_index INTEGER NOT NULL,
  question TEXT NOT NULL,
  option_a TEXT NOT NULL,
  option_b TEXT NOT NULL,
  option_c TEXT NOT NULL,
  option_d TEXT NOT NULL,
  correct_index INTEGER NOT NULL,
  explanation TEXT NOT NULL,
  created_at REAL NOT NULL,
  FOREIGN KEY (session_id) REFERENCES quiz_session(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS quiz_answer (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT NOT NULL,
  question_id TEXT NOT NULL,
  selected_index INTEGER NOT NULL,
  is_correct INTEGER NOT NULL,
  answered_at REAL NOT NULL,
  FOREIGN KEY (session_id) REFERENCES quiz_session(id) ON DELETE CASCADE,
  FOREIGN KEY (question_id) REFERENCES quiz_question(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS quiz_question_bank (
  id TEXT PRIMARY KEY,
  doc_id TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  page_index INTEGER NOT NULL,
  question TEXT NOT NULL,
  option_a TEXT NOT NULL,
  option_b TEXT NOT NULL,
  option_c TEXT NOT NULL,
  option_d TEXT NOT NULL,
  correct_index INTEGER NOT NULL,
  explanation TEXT NOT NULL,
  source_excerpt TEXT NOT NULL,
  origin TEXT NOT NULL,
  question_type TEXT NOT NULL,
  purpose TEXT NOT NULL DEFAULT '',
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  UNIQUE(doc_id, fingerprint)
);
CREATE TABLE IF NOT EXISTS quiz_question_attempt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bank_question_id TEXT NOT NULL,
  session_id TEXT,
  selected_index INTEGER,
  is_correct INTEGER NOT NULL,
  was_skipped INTEGER NOT NULL DEFAULT 0,
  answered_at REAL NOT NULL,
  FOREIGN KEY (bank_question_id) REFERENCES quiz_question_bank(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS voice_session (
  id TEXT PRIMARY KEY,
  doc_id TEXT NOT NULL,
  doc_title TEXT NOT NULL,
  page_start INTEGER NOT NULL,
  page_end INTEGER NOT NULL,
  provider TEXT NOT NULL,
  voice_name TEXT NOT NULL,
  estimated_cost_usd REAL,
  audio_path TEXT,
  created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS recent_document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  source TEXT NOT NULL UNIQUE,
  doc_type TEXT NOT NULL,
  last_opened_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS app_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS flashcard (
  id TEXT PRIMARY KEY,
  doc_id TEXT NOT NULL,
  doc_title TEXT NOT NULL,
  doc_source TEXT NOT NULL DEFAULT '',
  page_index INTEGER NOT NULL,
  front TEXT NOT NULL,
  back TEXT NOT NULL,
  created_at REAL NOT NULL,
  next_review_at REAL NOT NULL,
  ease_factor REAL NOT NULL DEFAULT 2.5,
  interval_days INTEGER NOT NULL DEFAULT 1,
  repetitions INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS flashcard_review (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  card_id TEXT NOT NULL REFERENCES flashcard(id) ON DELETE CASCADE,
  quality INTEGER NOT NULL,
  reviewed_at REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_flashcard_doc_id ON flashcard(doc_id);
CREATE INDEX IF NOT EXISTS idx_flashcard_next_review ON flashcard(next_review_at);
CREATE INDEX IF NOT EXISTS idx_reading_event_doc ON reading_event(doc_id, page_index);
CREATE INDEX IF NOT EXISTS idx_quiz_question_session ON quiz_question(session_id);
CREATE INDEX IF NOT EXISTS idx_quiz_answer_session ON quiz_answer(session_id);
CREATE INDEX IF NOT EXISTS idx_quiz_session_doc ON quiz_session(doc_id, created_at);
CREATE INDEX IF NOT EXISTS idx_quiz_bank_scope ON quiz_question_bank(doc_id, page_index);
CREATE INDEX IF NOT EXISTS idx_quiz_attempt_question ON quiz_question_attempt(bank_question_id, answered_at);
CREATE INDEX IF NOT EXISTS idx_voice_session_doc ON voice_session(doc_id);
)sql";

constexpr const char* schemaScript2 = R"sql(
CREATE TABLE IF NOT EXISTS interaction_event (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_type TEXT NOT NULL,
  doc_id TEXT,
  page_index INTEGER,
  query TEXT,
  callout TEXT,
  anchor TEXT,
  chip_id TEXT,
  rating INTEGER,
  metadata TEXT,
  created_at REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_interaction_event_type ON interaction_event(event_type);
CREATE INDEX IF NOT EXISTS idx_interaction_event_doc ON interaction_event(doc_id, page_index);
CREATE TABLE IF NOT EXISTS open_event (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_id TEXT NOT NULL,
  source_type TEXT NOT NULL,
  page_count INTEGER NOT NULL,
  strategy TEXT NOT NULL,
  extract_ms INTEGER NOT NULL,
  index_ms INTEGER NOT NULL,
  total_ms INTEGER NOT NULL,
  created_at REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_open_event_doc ON open_event(doc_id);
CREATE INDEX IF NOT EXISTS idx_open_event_created ON open_event(created_at);
)sql";

// One active thread per anchor: the partial unique index ignores archived threads.
constexpr const char* schemaScript3 = R"sql(
CREATE TABLE IF NOT EXISTS passage_thread (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL,
  page_index INTEGER NOT NULL,
  quote TEXT NOT NULL,
  created_at REAL NOT NULL,
  archived_at REAL
);
CREATE TABLE IF NOT EXISTS passage_thread_comment (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL,
  author_kind TEXT NOT NULL,
  text TEXT NOT NULL,
  citations_json TEXT,
  created_at REAL NOT NULL,
  artifact_json TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_passage_thread_active_anchor
  ON passage_thread(document_id, page_index, quote) WHERE archived_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_passage_thread_document ON passage_thread(document_id);
CREATE INDEX IF NOT EXISTS idx_passage_thread_comment_thread ON passage_thread_comment(thread_id);
)sql";

// Columns added after the first release; on files that already have them they fail quietly.
constexpr const char* addQuizTitle = "ALTER TABLE quiz_session ADD COLUMN quiz_title TEXT NOT NULL DEFAULT '';";
constexpr const char* addAudioPath = "ALTER TABLE voice_session ADD COLUMN audio_path TEXT;";
constexpr const char* addDocSource = "ALTER TABLE flashcard ADD COLUMN doc_source TEXT NOT NULL DEFAULT '';";
constexpr const char* addArtifactJson = "ALTER TABLE passage_thread_comment ADD COLUMN artifact_json TEXT;";

constexpr int busyTimeoutMs = 2000;

QString critical(const QString& what) { return QStringLiteral("[Database] CRITICAL: ") + what; }

bool mayChange(const QString& filePath) {
  const QByteArray file = QFile::encodeName(filePath);
  const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
  return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

std::atomic<Database::WritableCheck> writableCheck{mayChange};

// A path as the reader knows it: the home folder as "~".
QString homeAbbreviated(const QString& path) {
  const QString home = QDir::homePath();
  return path.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + path.mid(home.size()) : path;
}

}  // namespace

Database::Database(const QString& filePath, FailureReporter report, Clock& clock)
    : path_(filePath), clock_(clock), report_(std::move(report)) {
  open();
}

std::unique_ptr<Database> Database::openDefault(FailureReporter report, Clock& clock) {
  // A launch may have opened it already, while its window was being made.
  if (std::unique_ptr<Database> ahead = DatabaseOpenAhead::take(report, clock)) return ahead;
  return openDefaultNow(std::move(report), clock);
}

std::unique_ptr<Database> Database::openDefaultNow(FailureReporter report, Clock& clock) {
  const AppDataFolder folder = AppDataFolder::locate(QStringLiteral("study data"), report);
  return std::make_unique<Database>(QDir(folder.path).filePath(QString::fromLatin1(fileName)), std::move(report),
                                    clock);
}

Database::~Database() {
  if (db_) {
    listenForFailedWrites(db_, {});
    sqlite3_close_v2(db_);
  }
  if (!readOnlyCopyFolder_.isEmpty()) QDir(readOnlyCopyFolder_).removeRecursively();
}

Database::WritableCheck Database::exchangeWritableCheck(WritableCheck check) {
  return writableCheck.exchange(check ? check : mayChange);
}

void Database::report(const QString& reason, const StatusSentence& sentence) const {
  qCCritical(lcDatabase).noquote() << critical(reason);
  if (report_) report_(sentence);
}

sqlite3* Database::openChecked(const QString& file, QString& reason, bool& damaged) const {
  damaged = false;
  if (QFileInfo(file).isDir()) {
    reason = QStringLiteral("a folder is in its place");
    damaged = true;
    return nullptr;
  }
  sqlite3* handle = nullptr;
  const int rc =
      sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const auto failWith = [&](int code) {
    reason = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(code));
    damaged = (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
    sqlite3_close_v2(handle);
    return nullptr;
  };
  if (rc != SQLITE_OK) return failWith(rc);
  // Another connection making the same new file (its schema, its journal) holds it for a moment;
  // this one waits for it instead of failing.
  sqlite3_busy_timeout(handle, busyTimeoutMs);
  // Opening is lazy: a file that is not a database, or one cut short, shows only when read.
  sqlite3_stmt* check = nullptr;
  if (const int prepared = sqlite3_prepare_v2(handle, "PRAGMA quick_check;", -1, &check, nullptr);
      prepared != SQLITE_OK) {
    return failWith(sqlite3_extended_errcode(handle));
  }
  const int stepped = sqlite3_step(check);
  const QString verdict = stepped == SQLITE_ROW
                              ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)))
                              : QString();
  sqlite3_finalize(check);
  if (stepped != SQLITE_ROW) return failWith(sqlite3_extended_errcode(handle));
  if (verdict != QLatin1String("ok")) {
    reason = QStringLiteral("it fails its quick check: %1").arg(verdict);
    damaged = true;
    sqlite3_close_v2(handle);
    return nullptr;
  }
  return handle;
}

Result<QString> Database::moveAside() const {
  const QString stem =
      path_ + QStringLiteral(".damaged-") + clock_.wallNow().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = stem;
  // Two in one second keep both.
  for (int n = 2; QFileInfo::exists(target); ++n) target = stem + QStringLiteral("-%1").arg(n);
  if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0) {
    return fail(FileWriting::errorText(errno));
  }
  // Its journals go with it: left beside a new file they would be played into it.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const QString side = path_ + QLatin1String(suffix);
    if (QFileInfo::exists(side)) {
      std::rename(QFile::encodeName(side).constData(), QFile::encodeName(target + QLatin1String(suffix)).constData());
    }
  }
  return target;
}

bool Database::openReadOnly() {
  const auto readable = [](sqlite3* handle) {
    return sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  // A copy in the private runtime folder: its write-ahead log is read as well, which a file opened
  // read-only in place cannot always do without the log's shared-memory file beside it.
  if (const auto runtime = ModelServicePaths::runtimeFolder()) {
    const QString folder = *runtime + QStringLiteral("/tarnwick-database-%1").arg(QCoreApplication::applicationPid());
    const QString copy = folder + QLatin1Char('/') + QFileInfo(path_).fileName();
    QDir(folder).removeRecursively();
    bool copied =
        QDir().mkpath(folder) &&
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
        QFile::copy(path_, copy);
    if (copied && QFileInfo::exists(path_ + QStringLiteral("-wal"))) {
      copied = QFile::copy(path_ + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    }
    sqlite3* handle = nullptr;
    if (copied && sqlite3_open_v2(copy.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        readable(handle)) {
      readOnlyCopyFolder_ = folder;
      db_ = handle;
      // The copy takes the schema steps, so that an older file reads like a new one.
      runSchemaSteps();
      exec("PRAGMA query_only=ON;");
      return true;
    }
    sqlite3_close_v2(handle);
    QDir(folder).removeRecursively();
  }
  // Failing that, the file itself, as one that nothing changes while it is open.
  const QByteArray uri = QUrl::fromLocalFile(path_).toEncoded() + "?immutable=1";
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(uri.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
      readable(handle)) {
    db_ = handle;
    return true;
  }
  sqlite3_close_v2(handle);
  return false;
}

void Database::open() {
  const QFileInfo file(path_);
  QDir().mkpath(file.absolutePath());  // a failure shows as a failed open below
  // A run killed while it recovered a damaged file left the copy it read from.
  FileWriting::removeLeftFoldersIn(file.absolutePath(), DatabaseRecovery::workingFolderPrefix);

  // A read-only home: what the database holds can still be read.
  if (file.isFile() && !writableCheck.load()(path_)) {
    if (!openReadOnly()) {
      report(QStringLiteral("%1 is read-only and could not be read").arg(path_),
             {QStringLiteral("Database open failed: %1 cannot be changed or read; study history will not be saved")
                  .arg(path_),
              QStringLiteral("The study database can be neither read nor changed")});
      return;
    }
    report(QStringLiteral("%1 is read-only: opened without keeping changes").arg(path_),
           {QStringLiteral("The study database can only be read here: your threads and history are shown, but "
                           "changes will not be kept"),
            QStringLiteral("Study database read-only: changes will not be kept")});
    return;
  }

  QString reason;
  bool damaged = false;
  sqlite3* handle = openChecked(path_, reason, damaged);
  // Where a damaged file went once it was set aside, and what was wrong with it.
  std::optional<QString> setAside;
  QString damage;
  if (!handle && damaged) {
    // Set aside, never written over: what it held may yet be recovered from it.
    const Result<QString> aside = moveAside();
    if (!aside) {
      report(QStringLiteral("failed to open %1: %2; could not move it aside: %3")
                 .arg(path_, reason, aside.error().message),
             {QStringLiteral("Database open failed (%1) and the file could not be moved aside (%2): study history "
                             "will not be saved")
                  .arg(reason, aside.error().message),
              QStringLiteral("Database open failed: study history will not be saved")});
      return;
    }
    damage = reason;
    handle = openChecked(path_, reason, damaged);
    if (handle) setAside = *aside;
  }
  if (!handle) {
    report(QStringLiteral("failed to open %1: %2").arg(path_, reason),
           {QStringLiteral("Database open failed (%1): study history will not be saved").arg(reason),
            QStringLiteral("Database open failed: study history will not be saved")});
    return;
  }
  db_ = handle;

  exec("PRAGMA journal_mode=WAL;");
  exec("PRAGMA synchronous=NORMAL;");

  writable_ = sqlite3_db_readonly(db_, "main") == 0;
  if (!writable_) {
    if (setAside) reportSetAside(*setAside, damage, DatabaseRecovery());
    report(QStringLiteral("%1 is read-only").arg(path_),
           QStringLiteral("Database is read-only: study history will not be saved"));
    return;
  }
  runSchemaSteps();
  if (setAside) {
    // What still reads in the old file comes into the new one before anything else is written.
    reportSetAside(*setAside, damage, DatabaseRecovery::carryOver(*setAside, db_));
  }
  listenForFailedWrites(db_, [this](int, const QString& message) { failedWrite(message); });
}

void Database::reportSetAside(const QString& aside, const QString& damage, const DatabaseRecovery& recovery) const {
  const QString recovered = recovery.clause();
  // Where the old file went ends the sentence, which a narrow toast shortens in its middle; the
  // headline keeps what was lost or came back.
  report(QStringLiteral("failed to open %1: %2; moved aside to %3; %4")
             .arg(path_, damage, aside, recovered.isEmpty() ? QStringLiteral("nothing recovered") : recovered),
         recovered.isEmpty()
             ? StatusSentence{QStringLiteral("The study database was damaged, so a new one was started without its "
                                             "threads and history; the old one is now %1")
                                  .arg(homeAbbreviated(aside)),
                              QStringLiteral("Damaged database set aside; the new one is empty")}
             : StatusSentence{QStringLiteral("The study database was damaged and set aside; %1; the old one is now %2")
                                  .arg(recovered, homeAbbreviated(aside)),
                              QStringLiteral("Damaged database set aside; %1").arg(recovery.headlineClause())});
}

QString Database::lastWriteError() const {
  if (!db_) return QStringLiteral("the study database could not be opened");
  if (!writable_) return QStringLiteral("the study database can only be read here");
  // The connection's own message tells only of its latest call, which may have succeeded since.
  if (!lastFailedWrite_.isEmpty()) return lastFailedWrite_;
  return QString::fromUtf8(sqlite3_errmsg(db_));
}

void Database::failedWrite(const QString& message) {
  lastFailedWrite_ = message;
  if (std::exchange(failedWriteReported_, true)) return;
  report(QStringLiteral("a write to %1 failed: %2").arg(path_, message),
         {QStringLiteral("A change could not be saved to the study database (%1); later changes may be lost too")
              .arg(message),
          QStringLiteral("A change could not be saved to the study database")});
}

void Database::runSchemaSteps() {
  QString error;
  if (!exec(schemaScript1, &error)) qCCritical(lcDatabase).noquote() << critical("failed to create tables: " + error);
  // The ALTERs fail with "duplicate column name" on any file that has the column already.
  for (const char* alter : {addQuizTitle, addAudioPath, addDocSource}) exec(alter);
  if (!exec(schemaScript2, &error)) {
    qCCritical(lcDatabase).noquote() << critical("failed to create event tables: " + error);
  }
  if (!exec(schemaScript3, &error)) {
    qCCritical(lcDatabase).noquote() << critical("failed to create passage_thread tables: " + error);
  }
  exec(addArtifactJson);
}

bool Database::exec(const char* sql, QString* error) {
  if (!db_) return false;
  char* message = nullptr;
  const bool ok = sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok && error) *error = message ? QString::fromUtf8(message) : QStringLiteral("unknown sqlite error");
  sqlite3_free(message);
  return ok;
}

bool Database::changedRows() const { return db_ && sqlite3_changes(db_) > 0; }

bool Database::run(std::string_view sql, const QString& text) {
  Statement statement = prepare(sql);
  statement.bindAll(text);
  return statement.run();
}

bool Database::insertOpenEvent(const OpenEvent& event) {
  Statement insert = prepare(
      "INSERT INTO open_event\n"
      "  (doc_id, source_type, page_count, strategy, extract_ms, index_ms, total_ms, created_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
  insert.bindAll(event.docId, event.sourceType, event.pageCount, openEventStrategyText(event.strategy), event.extractMs,
                 event.indexMs, event.totalMs, now());
  return insert.run();
}

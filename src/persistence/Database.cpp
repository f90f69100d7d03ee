#include "persistence/Database.h"

#include "persistence/AppDataFolder.h"
#include "persistence/DatabaseLog.h"
#include "persistence/DatabaseOpenAhead.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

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

}  // namespace

Database::Database(const QString& filePath, FailureReporter report, Clock& clock) : path_(filePath), clock_(clock) {
  open(report);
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
  if (db_) sqlite3_close_v2(db_);
}

void Database::open(const FailureReporter& report) {
  const auto fail = [&](const QString& reason, const QString& sentence) {
    qCCritical(lcDatabase).noquote() << critical(reason);
    if (report) report(sentence);
  };

  QDir().mkpath(QFileInfo(path_).absolutePath());  // a failure shows as a failed open below
  const QByteArray file = path_.toUtf8();
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString reason;
  if (rc != SQLITE_OK) {
    reason = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
  } else {
    // Another connection making the same new file (its schema, its journal) holds it for a
    // moment; this one waits for it instead of failing.
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    // Opening is lazy: a file that is not a database only fails at its first read.
    char* error = nullptr;
    if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &error) != SQLITE_OK) {
      reason = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(handle));
    }
    sqlite3_free(error);
  }
  if (!reason.isEmpty()) {
    sqlite3_close_v2(handle);
    fail(QStringLiteral("failed to open %1: %2").arg(path_, reason),
         QStringLiteral("Database open failed (%1): study history will not be saved").arg(reason));
    return;
  }
  db_ = handle;

  exec("PRAGMA journal_mode=WAL;");
  exec("PRAGMA synchronous=NORMAL;");

  writable_ = sqlite3_db_readonly(db_, "main") == 0;
  if (!writable_) {
    fail(QStringLiteral("%1 is read-only").arg(path_),
         QStringLiteral("Database is read-only: study history will not be saved"));
    return;
  }
  runSchemaSteps();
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

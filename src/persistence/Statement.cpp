#include "persistence/Statement.h"

#include "persistence/DatabaseLog.h"

#include <QHash>
#include <QMutex>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcDatabase, "tarnwick.database")

namespace {
QString sqliteMessage(sqlite3* db) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message ? QString::fromUtf8(message) : QStringLiteral("unknown sqlite error");
}

QMutex failedWriteListenersMutex;
QHash<sqlite3*, FailedWriteListener>& failedWriteListeners() {
  static QHash<sqlite3*, FailedWriteListener> listeners;
  return listeners;
}

void tellFailedWrite(sqlite3* db, int code, const QString& message) {
  if ((code & 0xff) == SQLITE_CONSTRAINT) return;
  FailedWriteListener listener;
  {
    const QMutexLocker lock(&failedWriteListenersMutex);
    listener = failedWriteListeners().value(db);
  }
  if (listener) listener(code, message);
}
}  // namespace

void listenForFailedWrites(sqlite3* db, FailedWriteListener listener) {
  if (!db) return;
  const QMutexLocker lock(&failedWriteListenersMutex);
  if (listener) {
    failedWriteListeners().insert(db, std::move(listener));
  } else {
    failedWriteListeners().remove(db);
  }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (!db) return;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    qCWarning(lcDatabase).noquote() << "[Database] prepare failed:" << sqliteMessage(db) << "in"
                                    << QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size()));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), bindFailed_(other.bindFailed_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
    bindFailed_ = other.bindFailed_;
  }
  return *this;
}

void Statement::noteBind(int rc) {
  if (rc == SQLITE_OK) return;
  bindFailed_ = true;
  qCWarning(lcDatabase).noquote() << "[Database] bind failed:" << sqliteMessage(db_);
}

void Statement::bind(int position, const QString& text) {
  if (!stmt_) return;
  const QByteArray utf8 = text.toUtf8();
  noteBind(sqlite3_bind_text(stmt_, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int position, int value) {
  if (stmt_) noteBind(sqlite3_bind_int(stmt_, position, value));
}

void Statement::bind(int position, qint64 value) {
  if (stmt_) noteBind(sqlite3_bind_int64(stmt_, position, value));
}

void Statement::bind(int position, bool value) { bind(position, value ? 1 : 0); }

void Statement::bind(int position, double value) {
  if (stmt_) noteBind(sqlite3_bind_double(stmt_, position, value));
}

void Statement::bind(int position, const QDateTime& instant) { bind(position, secondsSince1970(instant)); }

void Statement::bind(int position, std::nullopt_t) {
  if (stmt_) noteBind(sqlite3_bind_null(stmt_, position));
}

int Statement::step() {
  if (!stmt_) return SQLITE_MISUSE;
  // A value that failed to bind would leave NULL in its place: better not to write at all.
  if (bindFailed_) return SQLITE_MISUSE;
  const int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    const QString message = sqliteMessage(db_);
    qCWarning(lcDatabase).noquote() << "[Database] statement failed:" << message << "in"
                                    << QString::fromUtf8(sqlite3_sql(stmt_));
    if (!sqlite3_stmt_readonly(stmt_)) tellFailedWrite(db_, sqlite3_extended_errcode(db_), message);
  }
  return rc;
}

bool Statement::next() { return step() == SQLITE_ROW; }

bool Statement::run() { return step() == SQLITE_DONE; }

void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bindFailed_ = false;
}

bool Statement::isNull(int column) const { return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<QString> Statement::text(int column) const {
  if (isNull(column)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return QString::fromUtf8(bytes, size);
}

QString Statement::textOrEmpty(int column) const { return text(column).value_or(QString()); }

int Statement::integer(int column) const { return stmt_ ? sqlite3_column_int(stmt_, column) : 0; }

qint64 Statement::integer64(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

double Statement::real(int column) const { return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0; }

std::optional<double> Statement::optionalReal(int column) const {
  if (isNull(column)) return std::nullopt;
  return real(column);
}

bool Statement::boolean(int column) const { return integer64(column) != 0; }

QDateTime Statement::instant(int column) const { return instantFromSeconds(real(column)); }

std::optional<QDateTime> Statement::optionalInstant(int column) const {
  if (isNull(column)) return std::nullopt;
  return instant(column);
}

double Statement::secondsSince1970(const QDateTime& instant) {
  return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime Statement::instantFromSeconds(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), QTimeZone::utc());
}

Transaction::Transaction(sqlite3* db) : db_(db) {
  if (!db) return;
  char* error = nullptr;
  began_ = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, &error) == SQLITE_OK;
  if (!began_) {
    const QString message = error ? QString::fromUtf8(error) : sqliteMessage(db);
    qCWarning(lcDatabase).noquote() << "[Database] could not begin a transaction:" << message;
    tellFailedWrite(db, sqlite3_extended_errcode(db), message);
  }
  sqlite3_free(error);
}

Transaction::~Transaction() {
  if (began_ && !finished_) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool Transaction::commit() {
  if (!began_ || finished_) return false;
  if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const QString message = sqliteMessage(db_);
    qCWarning(lcDatabase).noquote() << "[Database] commit failed:" << message;
    tellFailedWrite(db_, sqlite3_extended_errcode(db_), message);
    return false;  // the destructor rolls back
  }
  finished_ = true;
  return true;
}

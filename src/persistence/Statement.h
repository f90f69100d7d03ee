#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Who hears of a write that a connection failed to make (SQLite's result code and message): every
// failing write statement, BEGIN and COMMIT of the connection, from whichever thread ran it. A
// refusal by a constraint (an id or anchor already taken) is an answer, not a failure, and is not
// told. An empty listener stops the telling.
using FailedWriteListener = std::function<void(int code, const QString& message)>;
void listenForFailedWrites(sqlite3* db, FailedWriteListener listener);

// One prepared statement, finalized when it goes out of scope. Values are always bound by
// position (1-based, in the order of the markers); columns are read 0-based. A statement that
// could not be prepared is invalid: every step on it fails and every read gives the empty value,
// so callers only need to test it where the outcome matters.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool isValid() const { return stmt_ != nullptr; }
  explicit operator bool() const { return isValid(); }

  // Binds the arguments to positions 1, 2, 3... in order.
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int position = 1;
    (bind(position++, args), ...);
    return *this;
  }

  void bind(int position, const QString& text);  // SQLite takes its own copy
  void bind(int position, const char* text) = delete;  // say QStringLiteral: no accidental bool
  void bind(int position, int value);                  // whole numbers are 32-bit in this schema
  void bind(int position, qint64 value);               // where a count may pass the 32-bit range
  void bind(int position, bool value);                 // 0 or 1
  void bind(int position, double value);
  void bind(int position, const QDateTime& instant);  // seconds since 1970, with fraction
  void bind(int position, std::nullopt_t);             // NULL
  template <typename T>
  void bind(int position, const std::optional<T>& value) {
    if (value) bind(position, *value);
    else bind(position, std::nullopt);
  }

  // One step. next() is true while a row is available; run() is true when a write completed.
  int step();
  bool next();
  bool run();
  // Ready for the next item of a batch: rewinds and clears the bindings.
  void reset();

  bool isNull(int column) const;
  std::optional<QString> text(int column) const;  // absent for NULL; bad UTF-8 becomes U+FFFD
  QString textOrEmpty(int column) const;
  int integer(int column) const;
  qint64 integer64(int column) const;
  double real(int column) const;
  std::optional<double> optionalReal(int column) const;
  bool boolean(int column) const;  // any non-zero value is true
  QDateTime instant(int column) const;
  std::optional<QDateTime> optionalInstant(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }

  static double secondsSince1970(const QDateTime& instant);
  static QDateTime instantFromSeconds(double seconds);

 private:
  void noteBind(int rc);

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  bool bindFailed_ = false;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless commit() succeeded, so a
// write of several rows is kept whole or not at all.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool began() const { return began_; }
  bool commit();

 private:
  sqlite3* db_;
  bool began_ = false;
  bool finished_ = false;
};

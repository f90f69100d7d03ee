#include "persistence/DatabaseRecovery.h"

#include "persistence/Statement.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// Every table of the schema, those that others refer to first.
constexpr const char* recoveredTables[] = {
    "recent_document", "app_state",         "passage_thread",     "passage_thread_comment",
    "flashcard",       "flashcard_review",  "reading_event",      "quiz_session",
    "quiz_question",   "quiz_answer",       "quiz_question_bank", "quiz_question_attempt",
    "voice_session",   "interaction_event", "open_event"};

// What the sentence names, in its order.
struct NamedKind {
  const char* table;
  const char* one;
  const char* many;
};
constexpr NamedKind namedKinds[] = {
    {"passage_thread", "thread", "threads"},
    {"passage_thread_comment", "comment", "comments"},
    {"flashcard", "flashcard", "flashcards"},
    {"flashcard_review", "review", "reviews"},
    {"reading_event", "reading event", "reading events"},
    {"quiz_session", "quiz", "quizzes"},
    {"recent_document", "recent document", "recent documents"},
};

// Looking for the next row that reads after one that does not: a damaged file can send each look
// to a page that is not there, so a table gets this many at most.
constexpr qint64 mostLooks = 1'000'000;
// How far past the last row read the rows are looked for one by one when nothing further reads.
constexpr qint64 nearby = 4096;

// The file's page size, from its header; none when the header does not say one.
std::optional<qint64> pageSizeOf(QFile& file) {
  const QByteArray header = file.read(100);
  if (header.size() < 100 || !header.startsWith("SQLite format 3")) return std::nullopt;
  const int size = (quint8(header[16]) << 8) | quint8(header[17]);
  if (size == 1) return 65536;
  if (size < 512 || (size & (size - 1)) != 0) return std::nullopt;
  return size;
}

// Copies a database file and its journals, the copy cut to whole pages.
bool copyWholePages(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const std::optional<qint64> pageSize = pageSizeOf(source);
  source.close();
  if (!QFile::copy(from, to)) return false;
  if (pageSize) {
    QFile copy(to);
    if (!copy.resize(copy.size() - copy.size() % *pageSize)) return false;
  }
  for (const char* journal : {"-wal", "-journal"}) {
    const QString side = from + QLatin1String(journal);
    if (QFileInfo::exists(side) && !QFile::copy(side, to + QLatin1String(journal))) return false;
  }
  return true;
}

// A name as SQL quotes it: the damaged file's own index names are read from it, so a quote in one
// stays inside the name.
QString quotedName(QString name) {
  name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList columnsOf(sqlite3* db, const QString& table) {
  Statement query(db, "SELECT name FROM pragma_table_info(?);");
  query.bindAll(table);
  QStringList names;
  while (query.next()) names << query.textOrEmpty(0);
  return names;
}

std::optional<qint64> rowCount(sqlite3* db, const QString& sql) {
  Statement query(db, std::string_view(sql.toUtf8().constData()));
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return query.integer64(0);
}

std::optional<qint64> firstInteger(sqlite3* db, const char* sql, const QString& table) {
  Statement query(db, sql);
  query.bindAll(table);
  if (query.step() != SQLITE_ROW || query.isNull(0)) return std::nullopt;
  return query.integer64(0);
}

// The rows the table held: its own count, else one of its indexes' (a count reads the smallest
// tree that holds every row, which a damaged table's may not be).
std::optional<qint64> heldRows(sqlite3* db, const QString& table) {
  if (auto count = rowCount(db, QStringLiteral("SELECT count(*) FROM %1;").arg(quotedName(table)))) return count;
  Statement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE partial = 0;");
  indexes.bindAll(table);
  QStringList names;
  while (indexes.next()) names << indexes.textOrEmpty(0);
  for (const QString& index : names) {
    if (auto count = rowCount(
            db, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2;").arg(quotedName(table), quotedName(index)))) {
      return count;
    }
  }
  return std::nullopt;
}

// One table's rows, read in order of their row ids from the damaged file and written into the
// new one. A read that fails sends the copy looking for the next row that reads: one row id after
// another up to the highest the file gives any sign of, then further and further beyond it.
class TableCopy {
 public:
  TableCopy(sqlite3* from, sqlite3* into, const QString& table, const QStringList& columns)
      : select_(from, std::string_view(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? ORDER BY rowid;")
                                           .arg(quotedList(columns), quotedName(table))
                                           .toUtf8()
                                           .constData())),
        insert_(into, std::string_view(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                                           .arg(quotedName(table), quotedList(columns),
                                                QStringList(columns.size(), QStringLiteral("?")).join(u','))
                                           .toUtf8()
                                           .constData())),
        columns_(int(columns.size())) {}

  bool isValid() const { return select_.isValid() && insert_.isValid(); }

  int copy(qint64 highestHint) {
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 looks = 0;
    Read read = readFrom(last);
    // Where the last look started from: a look that reads no row past it ends the copy, or a
    // damaged tree's rows out of order would send it round for ever.
    std::optional<qint64> lookedFrom;
    while (true) {
      for (; read == Read::row; read = next()) {
        const qint64 rowid = sqlite3_column_int64(select_.handle(), 0);
        if (lookedFrom && rowid <= last) continue;  // out of order: a damaged tree
        last = rowid;
        write();
      }
      if (read == Read::done || lookedFrom == last) break;
      lookedFrom = last;
      // The row after `last` does not read: the first one after it that does. Further and
      // further until a look finds one (or the end), then one row id after another up to there,
      // so that no row that reads between is passed over. A look goes to where its first row id
      // would be, which a row that reads beside a page that does not can only be found by.
      const qint64 from = std::max<qint64>(last, 0);
      qint64 reached = from;
      Read found = Read::failed;
      for (qint64 stride = 1; found == Read::failed && looks < mostLooks; stride *= 2) {
        if (from > std::numeric_limits<qint64>::max() - stride) break;
        reached = from + stride;
        ++looks;
        found = readFrom(reached);
        if (stride > std::numeric_limits<qint64>::max() / 2) break;
      }
      // Found nothing: rows may still lie past what failed, up to the highest id the file gives a
      // sign of, or a little past the last one read.
      const qint64 until = found != Read::failed ? reached : std::min(reached, std::max(highestHint, from + nearby));
      read = Read::failed;
      for (qint64 first = from + 1; read == Read::failed && first < until && looks < mostLooks; ++first) {
        ++looks;
        read = readFrom(first);
      }
      if (read == Read::failed && found != Read::failed) read = readFrom(reached);
    }
    return copied_;
  }

 private:
  enum class Read { row, done, failed };

  static QString quotedList(const QStringList& columns) {
    QStringList names;
    for (const QString& column : columns) names << quotedName(column);
    return names.join(u',');
  }
  static Read asRead(int code) {
    if (code == SQLITE_ROW) return Read::row;
    return code == SQLITE_DONE ? Read::done : Read::failed;
  }
  // The rows from row id `first` on.
  Read readFrom(qint64 first) {
    sqlite3_reset(select_.handle());
    sqlite3_bind_int64(select_.handle(), 1, first);
    return next();
  }
  // Not through Statement::step, which logs each failure: a damaged file fails many reads.
  Read next() { return asRead(sqlite3_step(select_.handle())); }
  void write() {
    sqlite3_stmt* insert = insert_.handle();
    sqlite3_reset(insert);
    for (int i = 0; i < columns_; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select_.handle(), i + 1));
    // A row the new table refuses (a value a constraint forbids) is skipped like one that does not read.
    if (sqlite3_step(insert) == SQLITE_DONE) ++copied_;
    sqlite3_clear_bindings(insert);
  }

  Statement select_;
  Statement insert_;
  int columns_ = 0;
  int copied_ = 0;
};

}  // namespace

DatabaseRecovery DatabaseRecovery::carryOver(const QString& damagedFile, sqlite3* into) {
  DatabaseRecovery recovery;
  if (!into) return recovery;
  // Read from a copy of its whole pages: a page cut short reads as zeros past the cut, and the
  // rows on it as damaged as that. Failing a copy, the file itself, only read.
  QTemporaryDir folder(QFileInfo(damagedFile).absolutePath() + QLatin1Char('/') + workingFolderPrefix +
                       QStringLiteral("XXXXXX"));
  const QString copy = folder.filePath(QStringLiteral("damaged.sqlite"));
  const bool copied = folder.isValid() && copyWholePages(damagedFile, copy);
  sqlite3* from = nullptr;
  const int opened =
      copied ? sqlite3_open_v2(QFile::encodeName(copy).constData(), &from, SQLITE_OPEN_READWRITE, nullptr)
             : sqlite3_open_v2(QFile::encodeName(damagedFile).constData(), &from, SQLITE_OPEN_READONLY, nullptr);
  if (opened != SQLITE_OK) {
    sqlite3_close_v2(from);
    return recovery;
  }
  // Tables whose definitions still read are read even when others' do not; nothing is written.
  sqlite3_exec(from, "PRAGMA writable_schema=ON;", nullptr, nullptr, nullptr);
  sqlite3_exec(from, "PRAGMA query_only=ON;", nullptr, nullptr, nullptr);
  if (sqlite3_exec(into, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(from);
    return recovery;
  }
  for (const char* name : recoveredTables) {
    const QString table = QString::fromLatin1(name);
    const QStringList had = columnsOf(from, table);
    QStringList columns;
    for (const QString& column : columnsOf(into, table)) {
      if (had.contains(column)) columns << column;
    }
    if (columns.isEmpty()) continue;
    Table result{table, 0, std::nullopt};
    const std::optional<qint64> held = heldRows(from, table);
    if (held) result.held = int(std::min<qint64>(*held, std::numeric_limits<int>::max()));
    // The highest row id the file gives any sign of, up to which a row that does not read is
    // looked past one id at a time.
    qint64 highest = held.value_or(0);
    highest =
        std::max(highest, firstInteger(from, "SELECT seq FROM sqlite_sequence WHERE name = ?;", table).value_or(0));
    if (const auto top = rowCount(from, QStringLiteral("SELECT max(rowid) FROM %1;").arg(quotedName(table)))) {
      highest = std::max(highest, *top);
    }
    TableCopy copy(from, into, table, columns);
    if (copy.isValid()) result.recovered = copy.copy(highest);
    if (result.held && *result.held < result.recovered) result.held = result.recovered;
    recovery.tables_.append(result);
  }
  sqlite3_close_v2(from);
  if (sqlite3_exec(into, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(into, "ROLLBACK;", nullptr, nullptr, nullptr);
    for (Table& table : recovery.tables_) table.recovered = 0;
  }
  return recovery;
}

int DatabaseRecovery::recovered(const QString& table) const {
  for (const Table& t : tables_) {
    if (t.name == table) return t.recovered;
  }
  return 0;
}

namespace {

// The named kind's part of a clause: "237 of its 400 threads", "3 recent documents"; empty for one
// of which nothing came back and nothing was held.
QString namedPart(const NamedKind& kind, const QList<DatabaseRecovery::Table>& tables, int& recoveredRows) {
  const auto found = std::find_if(tables.cbegin(), tables.cend(), [&](const DatabaseRecovery::Table& t) {
    return t.name == QLatin1String(kind.table);
  });
  if (found == tables.cend()) return {};
  const int held = found->held.value_or(0);
  if (found->recovered == 0 && held == 0) return {};
  recoveredRows += found->recovered;
  const int counted = std::max(held, found->recovered);
  const QString noun = QString::fromLatin1(counted == 1 ? kind.one : kind.many);
  return held > found->recovered ? QStringLiteral("%1 of its %2 %3").arg(found->recovered).arg(held).arg(noun)
                                 : QStringLiteral("%1 %2").arg(found->recovered).arg(noun);
}

}  // namespace

QString DatabaseRecovery::headlineClause() const {
  // The first kind something came back of, by its count alone: the clause has the rest.
  for (const NamedKind& kind : namedKinds) {
    const int rows = recovered(QString::fromLatin1(kind.table));
    if (rows == 0) continue;
    return QStringLiteral("%1 %2 recovered").arg(rows).arg(QString::fromLatin1(rows == 1 ? kind.one : kind.many));
  }
  return {};
}

QString DatabaseRecovery::clause() const {
  QStringList parts;
  int recoveredRows = 0;
  for (const NamedKind& kind : namedKinds) {
    const QString part = namedPart(kind, tables_, recoveredRows);
    if (!part.isEmpty()) parts << part;
  }
  if (recoveredRows == 0) return {};
  const QString last = parts.takeLast();
  const QString list = parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
  const bool one = parts.isEmpty() && recoveredRows == 1;
  return list + (one ? QStringLiteral(" was recovered") : QStringLiteral(" were recovered"));
}

// Kills a writer with SIGKILL at random moments, many times over, and checks after each kill that
// what it reported written is there and nothing is torn. The writer is a child process
// (tarnwick_crash_writer) that prints one line after each write it was told succeeded; the kill
// comes after a random number of those lines, so it lands anywhere in the run, opening and schema
// steps included.
#include "documents/DocumentStructureCache.h"
#include "documents/text/PageTextCache.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <random>

namespace {

const QString writerPath = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick_crash_writer");

struct WriterRun {
  QStringList lines;  // complete lines only: a line cut by the kill was not reported
  bool killed = false;
};

// Starts the writer and kills it once it has reported `killAfter` lines; when it finishes sooner
// it is not killed at all.
WriterRun runWriter(const QStringList& arguments, int killAfter, const QString& home) {
  QProcess writer;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  writer.setProcessEnvironment(environment);
  writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  writer.start(writerPath, arguments);
  if (!writer.waitForStarted(hangBoundMs)) {
    ADD_FAILURE() << "cannot start " << writerPath.toStdString();
    return {};
  }
  WriterRun run;
  QByteArray output;
  while (output.count('\n') < killAfter && writer.state() == QProcess::Running) {
    // Either more lines or the writer's end; neither in the bound is a hang.
    if (!writer.waitForReadyRead(hangBoundMs) && writer.state() == QProcess::Running) {
      ADD_FAILURE() << "the writer hung";
      break;
    }
    output += writer.readAllStandardOutput();
  }
  if (writer.state() == QProcess::Running) {
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    run.killed = true;
  }
  EXPECT_TRUE(writer.waitForFinished(hangBoundMs)) << "the writer did not end";
  output += writer.readAllStandardOutput();
  if (!run.killed) {
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer.exitCode(), 0) << "the writer failed without being killed";
  }
  const qsizetype lastNewline = output.lastIndexOf('\n');
  for (const QByteArray& line : output.left(lastNewline).split('\n')) {
    if (!line.isEmpty()) {
      run.lines << QString::fromUtf8(line);
    }
  }
  return run;
}

std::string integrityCheck(const QString& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

template <typename... Args>
int count(const Database& db, const char* sql, const Args&... args) {
  Statement query = db.prepare(sql);
  query.bindAll(args...);
  return query.next() ? query.integer(0) : -1;
}

// Whether what one reported line names is in the database.
bool isStored(const Database& db, const QString& line) {
  const QStringList w = line.split(QLatin1Char(' '));
  const QString& kind = w.at(0);
  if (kind == QLatin1String("session")) {
    return count(db, "SELECT COUNT(*) FROM quiz_question WHERE session_id = ?;", w.at(1)) == w.at(2).toInt();
  }
  if (kind == QLatin1String("card")) {
    return count(db, "SELECT COUNT(*) FROM flashcard WHERE id = ?;", w.at(1)) == 1;
  }
  if (kind == QLatin1String("thread")) {
    return count(db, "SELECT COUNT(*) FROM passage_thread WHERE id = ?;", w.at(1)) == 1;
  }
  if (kind == QLatin1String("recent")) {
    return count(db, "SELECT COUNT(*) FROM recent_document WHERE source = ?;", w.at(1)) == 1;
  }
  if (kind == QLatin1String("state")) {
    return db.appStateValue(w.at(1)) == w.at(2);
  }
  if (kind == QLatin1String("comment")) {
    return count(db, "SELECT COUNT(*) FROM passage_thread_comment WHERE id = ? AND thread_id = ?;", w.at(1), w.at(2)) ==
           1;
  }
  if (kind == QLatin1String("answer")) {
    return count(db,
                 "SELECT COUNT(*) FROM quiz_answer WHERE session_id = ? AND question_id = ? AND selected_index = ?;",
                 w.at(1), w.at(2), w.at(3).toInt()) == 1;
  }
  if (kind == QLatin1String("review")) {
    // The count so far: a grade stored just before the kill may not have been reported yet. A
    // grade is one write: the card's repetitions always equal its reviews.
    const int reviews = count(db, "SELECT COUNT(*) FROM flashcard_review WHERE card_id = ?;", w.at(1));
    return reviews >= w.at(2).toInt() &&
           count(db, "SELECT repetitions FROM flashcard WHERE id = ?;", w.at(1)) == reviews;
  }
  ADD_FAILURE() << "unknown line " << line.toStdString();
  return false;
}

constexpr int kills = 200;

}  // namespace

TEST(CrashSafetyTest, DatabaseKeepsEveryReportedWriteThroughKills) {
  const QString path = QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("crash.sqlite"));
  constexpr int writes = 10;
  // Lines of one whole run: three setup writes, then `writes`. A kill point past the end lets the
  // writer finish now and then, which must leave everything too.
  constexpr int linesPerRun = writes + 3;
  std::mt19937 random(46);
  std::uniform_int_distribution<int> killPoint(0, linesPerRun);

  QStringList reported;
  int interrupted = 0;
  for (int round = 0; round < kills; ++round) {
    const WriterRun run = runWriter({QStringLiteral("database"), path, QString::number(round), QString::number(writes)},
                                    killPoint(random), TestEnvironment::home());
    interrupted += run.killed ? 1 : 0;
    ASSERT_EQ(integrityCheck(path), "ok") << "after round " << round;
    const Database db(path);
    ASSERT_TRUE(db.isWritable()) << "after round " << round;
    for (const QString& line : run.lines) {
      ASSERT_TRUE(isStored(db, line)) << "lost after round " << round << ": " << line.toStdString();
    }
    // Reported or not, no card holds a schedule without its review or the reverse.
    Statement torn = db.prepare(
        "SELECT COUNT(*) FROM flashcard AS card WHERE card.repetitions != "
        "(SELECT COUNT(*) FROM flashcard_review AS review WHERE review.card_id = card.id);");
    ASSERT_TRUE(torn.next());
    ASSERT_EQ(torn.integer(0), 0) << "a torn grade after round " << round;
    reported << run.lines;
  }
  // Most kills must land while the writer runs, or the test proved little.
  EXPECT_GT(interrupted, kills * 3 / 4);

  const Database db(path);
  for (const QString& line : std::as_const(reported)) {
    EXPECT_TRUE(isStored(db, line)) << "lost by the end: " << line.toStdString();
  }
}

namespace {

// The version each atomically written file holds now; -1 when it is missing or does not read.
struct FileVersions {
  int settings = -1;
  int pageText = -1;
  int outline = -1;
};

int versionIn(const QString& text, const QString& prefix) {
  if (!text.startsWith(prefix)) return -1;
  bool ok = false;
  const int version = text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toInt(&ok);
  return ok ? version : -1;
}

FileVersions readVersions(const QString& folder) {
  FileVersions versions;
  const QMap<QString, QString> settings = SettingsStore::readSettingsValues();
  versions.settings =
      versionIn(settings.value(QStringLiteral("GEMINI_MODEL")) + QLatin1Char(' '), QStringLiteral("model-"));
  if (const auto pages = PageTextCache(folder + QStringLiteral("/PageText")).read(QStringLiteral("doc"), {40, 1, 1})) {
    versions.pageText = pages->size() == 40 ? versionIn(pages->last(), QStringLiteral("version ")) : -1;
  }
  if (const auto sections =
          DocumentStructureCache(folder + QStringLiteral("/DocumentStructure")).read(QStringLiteral("doc"), 40)) {
    versions.outline = sections->size() == 40 ? versionIn(sections->last().title, QStringLiteral("version ")) : -1;
  }
  return versions;
}

}  // namespace

TEST(CrashSafetyTest, AtomicFilesAreTheOldOrTheNewVersionThroughKills) {
  const QString folder = TestEnvironment::cacheHome();
  constexpr int writes = 2;
  constexpr int linesPerRun = writes * 3;
  std::mt19937 random(46);
  std::uniform_int_distribution<int> killPoint(0, linesPerRun);

  // What each file held after the previous round. A round killed after a write finished but before
  // it was reported leaves that unreported version, which the next round must accept as the old one.
  QHash<QString, int> held{
      {QStringLiteral("settings"), -1}, {QStringLiteral("pagetext"), -1}, {QStringLiteral("outline"), -1}};
  int interrupted = 0;
  for (int round = 0; round < kills; ++round) {
    const int first = round * 100;
    const WriterRun run = runWriter({QStringLiteral("files"), folder, QString::number(first), QString::number(writes)},
                                    killPoint(random), TestEnvironment::home());
    interrupted += run.killed ? 1 : 0;
    QHash<QString, int> old = held;  // per file: the version it must still hold, unless the next one landed
    QHash<QString, int> next;        // per file: the version this round was writing when it stopped
    for (const QString& name : held.keys()) next[name] = first;
    for (const QString& line : run.lines) {
      const QString name = line.section(QLatin1Char(' '), 0, 0);
      old[name] = line.section(QLatin1Char(' '), 1, 1).toInt();
      next[name] = old[name] + 1;
    }
    const FileVersions now = readVersions(folder);
    const std::pair<const char*, int> files[] = {
        {"settings", now.settings}, {"pagetext", now.pageText}, {"outline", now.outline}};
    for (const auto& [name, version] : files) {
      const QString key = QString::fromLatin1(name);
      // The old version or the one being written; never a torn file (which reads as -1).
      EXPECT_TRUE(version == old[key] || version == next[key])
          << name << " holds version " << version << " after round " << round << " (expected " << old[key] << " or "
          << next[key] << ")";
      held[key] = version;
    }
  }
  EXPECT_GT(interrupted, kills * 3 / 4);
}

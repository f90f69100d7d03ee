/*
 * Checks the log of reading visits, which holds one JSON object per line in a file below the home
 * folder. The tests pass a fixed time, so whole lines can be compared byte for byte. Several of
 * them need a home folder that holds no log from an earlier test.
 */
#include "progress/ReadingActivityLog.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
const QDateTime at(QDate(2025, 3, 4), QTime(9, 5, 6, 789), QTimeZone::utc());

QString logPath() { return QDir::home().filePath(".local/share/activity/events.jsonl"); }

QByteArray logContent() {
  QFile file(logPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

TEST(ReadingActivityLog, LogFileLiesInTheSharedActivityFolder) { EXPECT_EQ(readingActivityLogURL(), logPath()); }

TEST(ReadingActivityLog, OneSortedCompactLinePerVisit) {
  // The folder must be absent here, so that the first append shows it creates the missing path
  // itself.
  ASSERT_FALSE(QDir(QDir::home().filePath(".local/share/activity")).exists());
  // 7.25 is exact in binary, so this is a true tie and it rounds up to 7.3, while 7.24 below
  // becomes 7.2. The empty title below is written as "Untitled".
  ASSERT_TRUE(appendReadingActivity("doc-1", "Notes/Drafts", 3, 7.25, logPath(), at));
  ASSERT_TRUE(appendReadingActivity("doc-1", "", 4, 7.24, logPath(), at));
  EXPECT_EQ(logContent(),
            R"({"app":"tarnwick","at":"2025-03-04T09:05:06.789Z","bookTitle":"Notes\/Drafts","documentId":"doc-1",)"
            R"("kind":"page-read","page":3,"seconds":7.3})"
            "\n"
            R"({"app":"tarnwick","at":"2025-03-04T09:05:06.789Z","bookTitle":"Untitled","documentId":"doc-1",)"
            R"("kind":"page-read","page":4,"seconds":7.2})"
            "\n");
}

TEST(ReadingActivityLog, AnExistingFileIsAppendedTo) {
  ASSERT_TRUE(QDir().mkpath(QDir::home().filePath(".local/share/activity")));
  QFile existing(logPath());
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("{\"other\":1}\n");
  existing.close();
  ASSERT_TRUE(appendReadingActivity("doc", "Book", 1, 5, logPath(), at));
  const QList<QByteArray> lines = logContent().split('\n');
  // Two lines that each end in a line break split into three parts, the last one empty.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "{\"other\":1}");
  EXPECT_TRUE(lines[1].contains("\"seconds\":5}"));
}

TEST(ReadingActivityLog, NothingIsWrittenWithoutIdPageOrTime) {
  // A visit that is not worth logging counts as success; false is kept for a write that fails, as
  // in the next test.
  EXPECT_TRUE(appendReadingActivity("", "Book", 1, 9, logPath(), at));
  EXPECT_TRUE(appendReadingActivity("doc", "Book", 0, 9, logPath(), at));
  EXPECT_TRUE(appendReadingActivity("doc", "Book", 1, 0, logPath(), at));
  EXPECT_FALSE(QFile::exists(logPath()));
}

TEST(ReadingActivityLog, AnUnwritableLocationFails) {
  // A folder where the file should be: the append cannot open it.
  ASSERT_TRUE(QDir().mkpath(logPath()));
  EXPECT_FALSE(appendReadingActivity("doc", "Book", 1, 9, logPath(), at));
}

/*
 * Checks the two small JSON records kept in a session folder, the intent and the insights. The
 * tests write a record, then compare the file's bytes or read it back, and they also place
 * hand-made bytes to see what the readers refuse. Reading gives an optional, empty when the file
 * is missing or does not fit. The records part ways when empty: a blank intent deletes its file,
 * while empty insights leave the earlier one. Some tests list the whole folder, so they need one
 * that holds nothing from another test.
 */
#include "live_core/VeskLiveInsights.h"
#include "live_core/VeskLiveSessionIntent.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QString sessionFolder() {
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("session"));
  QDir().mkpath(path);
  return path;
}

QString recordPath(const QString& name) { return QDir(sessionFolder()).filePath(name); }

// Puts bytes in place without going through the record's own write, so a reader can be given
// content that write would not produce.
void writeRecordFile(const QString& name, const QByteArray& bytes) {
  QFile file(recordPath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFile::exists.
QByteArray recordBytes(const QString& name) {
  QFile file(recordPath(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records store their date in UTC to the second, so only a time without milliseconds can come back
// equal. Both sample records depend on this.
const QDateTime wholeSecond(QDate(2025, 1, 31), QTime(9, 15, 0), QTimeZone::utc());

// The slashes and the quoted word are there for the escaping that the byte comparison checks.
VeskLiveSessionIntent sampleIntent() {
  return {QStringLiteral("Lecture 4"),
          QStringLiteral("Kernels and/or modules"),
          {QStringLiteral("Follow section 2/3"), QStringLiteral("Ask about \"paging\"")},
          wholeSecond};
}

// The questions are left empty on purpose of the format check: an empty list has to be written as
// [] and not dropped.
VeskLiveInsights sampleInsights() {
  return {
      {QStringLiteral("Paging is lazy")}, {}, {QStringLiteral("Reread 4.2")}, QStringLiteral("model/x"), wholeSecond};
}

}  // namespace

TEST(VeskSessionRecordsTest, WrittenBytesAreSortedPrettyAndEscapeSlashes) {
  sampleIntent().write(sessionFolder());
  // Compared byte for byte, so key order, the space before each colon, the two-space indent and
  // the missing final newline all count. The doubled backslash is C++ escaping; the file holds one
  // backslash before each slash.
  EXPECT_EQ(recordBytes(QStringLiteral("intent.json")), QByteArray("{\n"
                                                                   "  \"goals\" : [\n"
                                                                   "    \"Follow section 2\\/3\",\n"
                                                                   "    \"Ask about \\\"paging\\\"\"\n"
                                                                   "  ],\n"
                                                                   "  \"summary\" : \"Kernels and\\/or modules\",\n"
                                                                   "  \"title\" : \"Lecture 4\",\n"
                                                                   "  \"updatedAt\" : \"2025-01-31T09:15:00Z\"\n"
                                                                   "}"));
  sampleInsights().write(sessionFolder());
  EXPECT_EQ(recordBytes(QStringLiteral("insights.json")), QByteArray("{\n"
                                                                     "  \"actions\" : [\n"
                                                                     "    \"Reread 4.2\"\n"
                                                                     "  ],\n"
                                                                     "  \"model\" : \"model\\/x\",\n"
                                                                     "  \"questions\" : [],\n"
                                                                     "  \"summary\" : [\n"
                                                                     "    \"Paging is lazy\"\n"
                                                                     "  ],\n"
                                                                     "  \"updatedAt\" : \"2025-01-31T09:15:00Z\"\n"
                                                                     "}"));
}

TEST(VeskSessionRecordsTest, WholeSecondRecordsRoundTripAndFractionsAreLost) {
  sampleIntent().write(sessionFolder());
  sampleInsights().write(sessionFolder());
  // Comparing an optional with a plain record is false when the optional is empty, so this covers
  // a failed read as well as a changed field.
  EXPECT_EQ(VeskLiveSessionIntent::read(sessionFolder()), sampleIntent());
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), sampleInsights());

  VeskLiveSessionIntent fractional = sampleIntent();
  // The extra 250 ms have no place in the stored form, so the date reads back as exactly 09:15:00
  // and the record differs from the one written.
  fractional.updatedAt = wholeSecond.addMSecs(250);
  fractional.write(sessionFolder());
  const auto intent = VeskLiveSessionIntent::read(sessionFolder());
  ASSERT_TRUE(intent);
  EXPECT_NE(*intent, fractional);
  EXPECT_EQ(intent->updatedAt, wholeSecond);

  VeskLiveInsights fractionalInsights = sampleInsights();
  fractionalInsights.updatedAt = wholeSecond.addMSecs(999);
  fractionalInsights.write(sessionFolder());
  EXPECT_NE(VeskLiveInsights::read(sessionFolder()), fractionalInsights);
}

TEST(VeskSessionRecordsTest, UnreadableFilesReadAsNothing) {
  // Both fragments hold every key but the date, without the braces. Rows that test dates add only
  // "updatedAt", so the date is the one thing that can make them fail; the valid case after the
  // loop uses the same fragments.
  const QByteArray intentKeys = R"("title":"t","summary":"s","goals":["g"])";
  const QByteArray insightsKeys = R"("summary":[],"questions":["q"],"actions":[],"model":"m")";
  struct Case {
    const char* name;
    std::optional<QByteArray> intent, insights;  // none: no file
  };
  // Each row gives both readers the same kind of damage. The date must be a string in whole UTC
  // seconds: a number, a fraction or an offset like +01:00 is refused, although the last two are
  // valid ISO 8601. One wrong element in a list refuses the whole record.
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"empty file", QByteArray(), QByteArray()},
      {"not JSON", "{\"title\":", "[1, 2"},
      {"not an object", "[]", "\"insights\""},
      {"a key missing", R"({"title":"t","summary":"s","updatedAt":"2025-01-31T09:15:00Z"})",
       R"({"summary":[],"questions":[],"model":"m","updatedAt":"2025-01-31T09:15:00Z"})"},
      {"numeric date", "{" + intentKeys + R"(,"updatedAt":760000000})",
       "{" + insightsKeys + R"(,"updatedAt":760000000})"},
      {"date with a fraction", "{" + intentKeys + R"(,"updatedAt":"2025-01-31T09:15:00.5Z"})",
       "{" + insightsKeys + R"(,"updatedAt":"2025-01-31T09:15:00.5Z"})"},
      {"date with an offset", "{" + intentKeys + R"(,"updatedAt":"2025-01-31T09:15:00+01:00"})",
       "{" + insightsKeys + R"(,"updatedAt":"2025-01-31T09:15:00+01:00"})"},
      {"a list holding a number", R"({"title":"t","summary":"s","goals":[1],"updatedAt":"2025-01-31T09:15:00Z"})",
       R"({"summary":[],"questions":[2],"actions":[],"model":"m","updatedAt":"2025-01-31T09:15:00Z"})"},
      {"the application's own form", R"({"description":"Lecture","goals":["g"],"updatedAt":"2025-01-31T09:15:00Z"})",
       R"({"summary":"s","questions":["q"],"annotationDrafts":[],"updatedAt":"2025-01-31T09:15:00Z"})"},
  };
  for (const Case& c : cases) {
    // Both files go first, so a row without a file does not read the one before it. An empty
    // QByteArray is a different case from nullopt: it writes a file of zero bytes.
    QFile::remove(recordPath(QStringLiteral("intent.json")));
    QFile::remove(recordPath(QStringLiteral("insights.json")));
    if (c.intent) writeRecordFile(QStringLiteral("intent.json"), *c.intent);
    if (c.insights) writeRecordFile(QStringLiteral("insights.json"), *c.insights);
    EXPECT_FALSE(VeskLiveSessionIntent::read(sessionFolder())) << c.name;
    EXPECT_FALSE(VeskLiveInsights::read(sessionFolder())) << c.name;
  }

  // The same keys with a valid date, and one more that readers ignore, do read.
  writeRecordFile(QStringLiteral("intent.json"), "{" + intentKeys + R"(,"updatedAt":"2025-01-31T09:15:00Z","x":1})");
  EXPECT_EQ(VeskLiveSessionIntent::read(sessionFolder()), (VeskLiveSessionIntent{"t", "s", {"g"}, wholeSecond}));
  writeRecordFile(QStringLiteral("insights.json"), "{" + insightsKeys + R"(,"updatedAt":"2025-01-31T09:15:00Z"})");
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), (VeskLiveInsights{{}, {"q"}, {}, "m", wholeSecond}));
}

TEST(VeskSessionRecordsTest, BlankIntentRemovesItsFileAndAGoalAloneIsWritten) {
  // Blank means that title, summary and every goal hold nothing but white space. The valid date
  // does not count, so this record is still empty.
  const VeskLiveSessionIntent blank{
      QStringLiteral(" \n\t"), QStringLiteral("\r\n"), {QString(), QStringLiteral("  ")}, wholeSecond};
  EXPECT_TRUE(blank.isEmpty());
  EXPECT_TRUE((VeskLiveSessionIntent{{}, {}, {}, {}}.isEmpty()));

  sampleIntent().write(sessionFolder());
  // Makes sure there is a file to remove; otherwise the check after the blank write would pass
  // without testing anything.
  ASSERT_TRUE(QFile::exists(recordPath(QStringLiteral("intent.json"))));
  blank.write(sessionFolder());
  EXPECT_FALSE(QFile::exists(recordPath(QStringLiteral("intent.json"))));
  blank.write(sessionFolder());  // no file: nothing happens
  // Hidden entries and folders are listed too, so a leftover temporary file would show up here.
  EXPECT_EQ(QDir(sessionFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

  const VeskLiveSessionIntent goalOnly{QString(), QString(), {QStringLiteral("Take notes")}, wholeSecond};
  EXPECT_FALSE(goalOnly.isEmpty());
  goalOnly.write(sessionFolder());
  // An empty title is stored as an empty string and its key is kept. Qt treats a null and an empty
  // QString as equal, so the record still matches after reading.
  EXPECT_TRUE(recordBytes(QStringLiteral("intent.json")).contains("\"title\" : \"\""));
  EXPECT_EQ(VeskLiveSessionIntent::read(sessionFolder()), goalOnly);
}

TEST(VeskSessionRecordsTest, EmptyInsightsLeaveTheEarlierFileAndAnEmptyEntryCounts) {
  const VeskLiveInsights oneQuestion{{}, {QStringLiteral("Why?")}, {}, QStringLiteral("m"), wholeSecond};
  EXPECT_FALSE(oneQuestion.isEmpty());
  oneQuestion.write(sessionFolder());
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), oneQuestion);

  // A different model and a later date do not make insights worth writing, since only the three
  // lists count. Both values differ from the earlier record, so an overwrite would be seen in the
  // next read.
  const VeskLiveInsights empty{{}, {}, {}, QStringLiteral("other"), wholeSecond.addSecs(60)};
  EXPECT_TRUE(empty.isEmpty());
  empty.write(sessionFolder());
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), oneQuestion);

  // Counts as content because the summary list has one element, though its text is empty. Blank
  // goals in an intent are judged the other way.
  const VeskLiveInsights emptyEntry{{QString()}, {}, {}, QStringLiteral("m"), wholeSecond.addSecs(120)};
  EXPECT_FALSE(emptyEntry.isEmpty());
  emptyEntry.write(sessionFolder());
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), emptyEntry);
}

TEST(VeskSessionRecordsTest, FailedWritesLeaveNothingBehind) {
  const QString missing = QDir(TestEnvironment::home()).filePath(QStringLiteral("no-such-session"));
  sampleIntent().write(missing);
  sampleInsights().write(missing);
  // Writing must not create the session folder when it is missing.
  EXPECT_FALSE(QFileInfo::exists(missing));

  // A record without a writable date could not be read back, so it does not replace one that can.
  sampleIntent().write(sessionFolder());
  sampleInsights().write(sessionFolder());
  VeskLiveSessionIntent undated = sampleIntent();
  undated.title = QStringLiteral("Changed");
  // A default QDateTime is invalid and has no text form. The changed title would reveal a write
  // that went ahead anyway.
  undated.updatedAt = QDateTime();
  undated.write(sessionFolder());
  VeskLiveInsights undatedInsights = sampleInsights();
  // This date is valid, but Qt's ISO format covers only the years 0 to 9999 and gives an empty
  // string for 10000.
  undatedInsights.updatedAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc());
  undatedInsights.write(sessionFolder());
  EXPECT_EQ(VeskLiveSessionIntent::read(sessionFolder()), sampleIntent());
  EXPECT_EQ(VeskLiveInsights::read(sessionFolder()), sampleInsights());
  // QDir sorts by name unless told otherwise, so insights.json comes before intent.json. The exact
  // list also rules out hidden leftovers from the two refused writes.
  EXPECT_EQ(QDir(sessionFolder()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("insights.json"), QStringLiteral("intent.json")}));
}

/*
 * These tests drive the cache through save and load and look at the files it leaves on disk. A key
 * and a page count go in with a list of entries; the key alone decides the file name, and the page
 * count is stored inside and must match on loading. Some tests write the file by hand in place of
 * save, to see what load accepts. They share one key and so one file name, and each test writes
 * the state it needs before reading.
 */
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "xray/XRayIndexCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// No test creates a document at this path. The cache works from the string alone.
const QString key = QStringLiteral("/home/reader/Books/The Long Road.pdf");

// The slash in the passage is there for the JSON test, where it must come out escaped.
XRayEntry sampleEntry() {
  return XRayEntry{
      "anna weber", "Anna Weber", XRayEntityType::organization, 3, "Anna Weber wrote from Lyon/Paris.", {3, 7, 12}, 3};
}

// Every field, since entries compare by id alone.
QString describedCached(const XRayEntry& entry) {
  // Joins the fields with bars, the pages with commas: "anna weber|Anna
  // Weber|organization|3|…|3,7,12|3". A wrong field then shows up in the failure message.
  QStringList pages;
  for (int page : entry.allPages) pages.append(QString::number(page));
  return QStringList{
      entry.id,           entry.name,       storedText(entry.entityType),    QString::number(entry.introPage),
      entry.introPassage, pages.join(u','), QString::number(entry.frequency)}
      .join(u'|');
}

QString fileOf(const QString& cacheKey) { return XRayIndexCache::fileURL(cacheKey).toLocalFile(); }

// Opening for writing alone empties an existing file, so each call replaces the last content, and
// the file is closed on return, before any load. A failed ASSERT leaves only this helper, not the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

TEST(XRayIndexCacheTest, NamesOneFilePerKeyByItsSha256InTheUserCache) {
  const QString folder = XRayIndexCache::directoryURL().toLocalFile();
  EXPECT_EQ(folder, QDir(TestEnvironment::cacheHome()).filePath("Tarnwick/XRayIndex"));
  // Nothing has been saved in this test yet, so asking for the folder is enough to create it.
  EXPECT_TRUE(QFileInfo(folder).isDir());

  EXPECT_EQ(QFileInfo(fileOf("abc")).fileName(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
  EXPECT_EQ(QFileInfo(fileOf(key)).dir().path(), folder);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.json$").match(QFileInfo(fileOf(key)).fileName()).hasMatch());
  // Hashed exactly as given: no trimming or case folding.
  EXPECT_NE(fileOf("abc"), fileOf("ABC"));
  EXPECT_NE(fileOf("abc"), fileOf(" abc"));

  // Two saves with different page counts must leave one file, since the count is no part of the
  // name. Listing the whole folder would also reveal a second file under another name.
  XRayIndexCache::save({sampleEntry()}, 12, key);
  XRayIndexCache::save({sampleEntry()}, 13, key);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(fileOf(key)).fileName()});
}

TEST(XRayIndexCacheTest, SavesCompactJsonWithKeysInTheirFixedOrder) {
  XRayIndexCache::save({sampleEntry()}, 12, key);
  QFile file(fileOf(key));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared byte for byte. "pageCount" stands before "entries", an order a QJsonObject would not
  // give because it sorts its keys.
  EXPECT_EQ(
      file.readAll(),
      R"({"pageCount":12,"entries":[{"id":"anna weber","name":"Anna Weber","entityType":"organization",)"
      R"("introPage":3,"introPassage":"Anna Weber wrote from Lyon\/Paris.","allPages":[3,7,12],"frequency":3}]})");
}

TEST(XRayIndexCacheTest, AFileIsAHitOnlyForItsPageCountAndIsReplacedBySave) {
  const XRayEntry second{"lyon", "Lyon", XRayEntityType::place, 4, "In Lyon.", {4, 5}, 2};
  XRayIndexCache::save({sampleEntry(), second}, 12, key);

  const auto hit = XRayIndexCache::load(key, 12);
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->size(), 2);
  EXPECT_EQ(describedCached((*hit)[0]), describedCached(sampleEntry()));
  EXPECT_EQ(describedCached((*hit)[1]), describedCached(second));

  // The file holds 12 pages, so asking for 13 is a miss although the key matches.
  EXPECT_FALSE(XRayIndexCache::load(key, 13));
  EXPECT_TRUE(QFileInfo::exists(fileOf(key)));  // a stale file stays until the next save
  EXPECT_FALSE(XRayIndexCache::load(QStringLiteral("another document"), 12));

  XRayIndexCache::save({second}, 13, key);
  // The second save took the place of the first, so the old page count no longer hits.
  EXPECT_FALSE(XRayIndexCache::load(key, 12));
  const auto rebuilt = XRayIndexCache::load(key, 13);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->size(), 1);
}

TEST(XRayIndexCacheTest, AnEmptyIndexIsAHitAndAnEmptyKeyIsNeverStored) {
  XRayIndexCache::save({}, 5, key);
  const auto empty = XRayIndexCache::load(key, 5);
  // A stored empty list and a miss are different results: the optional is set here and the list in
  // it is empty.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());

  XRayIndexCache::save({sampleEntry()}, 5, QString());
  EXPECT_FALSE(QFileInfo::exists(fileOf(QString())));
  // A well-formed file with the right page count is put in place by hand, so the refusal below
  // comes from the empty key and not from a missing file.
  writeFile(fileOf(QString()), R"({"pageCount":5,"entries":[]})");
  EXPECT_FALSE(XRayIndexCache::load(QString(), 5));
}

TEST(XRayIndexCacheTest, ADamagedFileIsRejectedWhole) {
  // Every field is present and valid, in the reverse of the order save writes.
  const QByteArray good =
      R"({"frequency":2,"allPages":[1,2],"introPassage":"p","introPage":1,"entityType":"place","name":"Ur","id":"ur"})";
  writeFile(fileOf(key), R"({"entries":[)" + good + R"(],"pageCount":2})");
  // The base must load, or the rejections below would prove nothing about the single change each
  // makes.
  ASSERT_TRUE(XRayIndexCache::load(key, 2)) << "keys are read in any order";

  // Covers broken text, a wrong root, missing or mistyped fields, an unknown type and a fractional
  // page. In the case ending in ",7" a good entry comes first, and load must still return nothing,
  // not the part it could read. The copies keep `good` intact, as replace changes its array in
  // place.
  const QList<QByteArray> damaged{
      "not json",
      R"([1,2])",
      R"({"pageCount":2})",
      R"({"pageCount":"2","entries":[]})",
      R"({"pageCount":2,"entries":{}})",
      R"({"pageCount":2,"entries":[)" + good + R"(,7]})",
      R"({"pageCount":2,"entries":[)" + QByteArray(good).replace("place", "thing") + "]}",
      R"({"pageCount":2,"entries":[)" + QByteArray(good).replace("[1,2]", R"([1,"2"])") + "]}",
      R"({"pageCount":2,"entries":[)" + QByteArray(good).replace(R"("introPage":1)", R"("introPage":1.5)") + "]}",
      R"({"pageCount":2,"entries":[)" + QByteArray(good).replace(R"("introPassage":"p",)", "") + "]}",
      R"({"pageCount":2,"entries":[)" + QByteArray(good).replace(R"("id":"ur")", R"("id":null)") + "]}",
  };
  for (const QByteArray& bytes : damaged) {
    writeFile(fileOf(key), bytes);
    EXPECT_FALSE(XRayIndexCache::load(key, 2)) << bytes.toStdString();
  }
}

TEST(XRayIndexCacheTest, FallsBackToTheTemporaryFolderWhenTheUserCacheCannotBeMade) {
  // A regular file where the cache folder should be makes the folder impossible, even as root.
  const QString blocker = QDir(TestEnvironment::home()).filePath("not-a-folder");
  writeFile(blocker, "x");
  const QString temporary = QDir(TestEnvironment::home()).filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(temporary));
  ScopedEnvironment environment;
  environment.set("XDG_CACHE_HOME", blocker);
  // On Unix, Qt takes its temporary folder from TMPDIR, so the fallback lands in a folder this
  // test owns.
  environment.set("TMPDIR", temporary);

  EXPECT_EQ(XRayIndexCache::directoryURL().toLocalFile(), QDir(temporary).filePath("Tarnwick/XRayIndex"));
  XRayIndexCache::save({sampleEntry()}, 4, key);
  // Only the file name is taken from fileOf; the folder is spelled out, so the check does not lean
  // on the code under test for the location.
  EXPECT_TRUE(QFileInfo::exists(QDir(temporary).filePath("Tarnwick/XRayIndex/" + QFileInfo(fileOf(key)).fileName())));
  EXPECT_TRUE(XRayIndexCache::load(key, 4));
}

TEST(XRayEntryTest, EntriesAreEqualByIdAlone) {
  XRayEntry other = sampleEntry();
  other.allPages = {5, 6};
  other.frequency = 2;
  other.entityType = XRayEntityType::person;
  EXPECT_EQ(other, sampleEntry());
  // The name is still "Anna Weber" here, so the id by itself makes the difference.
  other.id = "anna webber";
  EXPECT_NE(other, sampleEntry());
}

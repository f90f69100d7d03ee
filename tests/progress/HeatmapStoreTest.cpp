/*
 * Checks the per-document file of reading times and page revisits: which entries survive a load,
 * what a save writes, and where the file lies. The store is used through static functions that
 * find the file from the document's id, so the state shared between calls is what is on disk.
 * Times of saving are passed in, which makes both the stored date and the names of files moved
 * aside predictable.
 */
#include "progress/HeatmapStore.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Sixty-four hex digits, the shape of a SHA-256 hash, so the id is used as the file name
// unchanged; the last test covers an id of another shape.
const QString id = QString(64, u'c');
const QDateTime savedAt(QDate(2025, 3, 4), QTime(9, 0), QTimeZone::utc());

void writeFile(const QByteArray& content) {
  // QFile does not create folders, so opening works after a test has removed the heatmaps folder
  // only if asking for the path brings the folder back.
  QFile file(HeatmapStore::snapshotPath(id));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

TEST(HeatmapStore, LoadKeepsOnlyPositivePagesWithTime) {
  EXPECT_TRUE(HeatmapStore::load(id).pageTimings.isEmpty()) << "no file";
  // Pages 0 and -2 are not positive, "abc" is no number, page 7 has no time, and the long number
  // does not fit an int. Revisits are filtered on their own: "+9" reads as 9 and stays although
  // page 9 has no time, while page 3 goes for its count of 0.
  writeFile(R"({"pageTimings":{"0":3,"-2":4,"abc":5,"7":0,"8":12.5,"99999999999999999999":1},)"
            R"("pageRevisits":{"8":2,"+9":1,"3":0},"updatedAt":1.5})");
  const HeatmapSnapshot snapshot = HeatmapStore::load(id);
  EXPECT_EQ(snapshot.pageTimings, (QHash<int, double>{{8, 12.5}}));
  EXPECT_EQ(snapshot.pageRevisits, (QHash<int, int>{{8, 2}, {9, 1}}));
}

TEST(HeatmapStore, AnIncompleteFileLoadsEmptyAndIsMovedAsideBeforeTheNextSave) {
  // The first lacks updatedAt, the second has a revisit count that is not whole, the third is not
  // JSON. The first two hold a good time for page 3 that is not loaded either: such a file is
  // refused as a whole.
  const QByteArray damaged[] = {
      R"({"pageTimings":{"3":10},"pageRevisits":{}})",
      R"({"pageTimings":{"3":10},"pageRevisits":{"3":1.5},"updatedAt":2})",
      "not json",
  };
  for (const QByteArray& content : damaged) {
    SCOPED_TRACE(content.toStdString());
    QDir folder(HeatmapStore::heatmapsDirectory());
    folder.removeRecursively();
    writeFile(content);
    const HeatmapSnapshot snapshot = HeatmapStore::load(id);
    EXPECT_TRUE(snapshot.pageTimings.isEmpty());
    EXPECT_TRUE(snapshot.pageRevisits.isEmpty());

    HeatmapStore::save(id, {{1, 4}}, {}, savedAt);
    const QStringList aside = QDir(HeatmapStore::heatmapsDirectory()).entryList({"*.unreadable-*"}, QDir::Files);
    // The name is the old file name plus the time given to save(), here ending in
    // "20250304-090000".
    ASSERT_EQ(aside, QStringList{QString(id) + ".json.unreadable-" + savedAt.toString("yyyyMMdd-HHmmss")});
    EXPECT_EQ(readFile(QDir(HeatmapStore::heatmapsDirectory()).filePath(aside[0])), content);
    EXPECT_EQ(HeatmapStore::load(id).pageTimings, (QHash<int, double>{{1, 4}}));
  }
}

TEST(HeatmapStore, SaveWritesOnlyPagesWithTimeAndAlwaysWritesAFile) {
  // Only page 4 passes both filters: page 0 and page -1 are not positive, page 3 has no time, and
  // page 5 has no revisits.
  HeatmapStore::save(id, {{0, 5}, {3, 0}, {4, 10}}, {{4, 1}, {5, 0}, {-1, 3}}, savedAt);
  QJsonObject saved = QJsonDocument::fromJson(readFile(HeatmapStore::snapshotPath(id))).object();
  EXPECT_EQ(saved["pageTimings"].toObject(), (QJsonObject{{"4", 10}}));
  EXPECT_EQ(saved["pageRevisits"].toObject(), (QJsonObject{{"4", 1}}));
  EXPECT_DOUBLE_EQ(saved["updatedAt"].toDouble(), savedAt.toSecsSinceEpoch());
  EXPECT_FALSE(readFile(HeatmapStore::snapshotPath(id)).contains(' ')) << "compact";

  // Saving nothing replaces the earlier file with one that still has all three keys; load() treats
  // a file without updatedAt as damaged.
  HeatmapStore::save(id, {}, {}, savedAt);
  saved = QJsonDocument::fromJson(readFile(HeatmapStore::snapshotPath(id))).object();
  EXPECT_EQ(saved.keys(), (QStringList{"pageRevisits", "pageTimings", "updatedAt"}));
  EXPECT_TRUE(saved["pageTimings"].toObject().isEmpty());
}

TEST(HeatmapStore, AnIdThatIsNotAPlainHashIsNamedByItsHash) {
  const QString outside = "../../x";
  HeatmapStore::save(outside, {{1, 2}}, {}, savedAt);
  const QString hashed =
      QString::fromLatin1(QCryptographicHash::hash(outside.toUtf8(), QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(QDir(HeatmapStore::heatmapsDirectory()).entryList(QDir::Files), QStringList{hashed + ".json"});
  EXPECT_FALSE(QFile::exists(QDir(HeatmapStore::heatmapsDirectory()).filePath("../../x.json")));
  // Loading has to turn the id into the same hash as saving did, or the file would never be found
  // again.
  EXPECT_EQ(HeatmapStore::load(outside).pageTimings, (QHash<int, double>{{1, 2}}));
  EXPECT_TRUE(HeatmapStore::heatmapsDirectory().startsWith(TestEnvironment::dataHome() + "/Tarnwick/"));
}

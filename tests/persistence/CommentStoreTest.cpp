#include "persistence/CommentStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(CommentStoreTest, FolderIsCreatedInTheDataFolderAndStaysTheSame) {
  QStringList reports;
  CommentStore store([&](const QString& s) { reports << s; });
  const QString folder = store.commentsDirectory();
  EXPECT_EQ(folder, QDir(TestEnvironment::dataHome()).filePath("Tarnwick/comments"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  QDir(folder).removeRecursively();
  EXPECT_EQ(store.commentsDirectory(), folder);
  EXPECT_TRUE(QFileInfo(folder).isDir()) << "made again when it went missing";
  EXPECT_TRUE(reports.isEmpty());
}

TEST(CommentStoreTest, OnlySafeIdsNameFilesAsTheyAreOthersAreHashed) {
  const QString hexId = QString(64, 'a').replace(10, 6, "0123ff");
  const struct {
    QString id;
    bool keptAsIs;
  } cases[] = {
      {hexId, true},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
      {hexId.toUpper(), false},
      {hexId + "\n", false},
      {"../../.ssh/authorized_keys", false},
      {"/etc/passwd", false},
      {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", false},
      {"", false},
  };
  CommentStore store;
  const QString folder = store.commentsDirectory();
  const QRegularExpression sha(QRegularExpression::anchoredPattern("[0-9a-f]{64}"));
  for (const auto& c : cases) {
    const QString stem = CommentStore::fileStem(c.id);
    if (c.keptAsIs) {
      EXPECT_EQ(stem, c.id);
    } else {
      EXPECT_TRUE(sha.match(stem).hasMatch()) << c.id.toStdString();
      EXPECT_EQ(stem, QCryptographicHash::hash(c.id.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    EXPECT_EQ(QFileInfo(store.commentsFilePath(c.id)).absolutePath(), folder) << c.id.toStdString();
  }
  EXPECT_NE(CommentStore::fileStem("a"), CommentStore::fileStem("b"));
}

TEST(CommentStoreTest, WithoutADataFolderCommentsGoToTemporaryAndItIsSaidOnce) {
  const QString notAFolder = QDir(TestEnvironment::home()).filePath("data-file");
  QFile file(notAFolder);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString temp = QDir(TestEnvironment::home()).filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(temp));
  QStringList reports;
  CommentStore store([&](const QString& s) { reports << s; });
  QString first, second;
  {
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", notAFolder);
    environment.set("TMPDIR", temp);
    first = store.commentsDirectory();
    second = store.commentsDirectory();
  }

  EXPECT_EQ(first, QDir(temp).filePath("Tarnwick/comments"));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(QFileInfo(first).isDir());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports.first().contains("comments"));
}

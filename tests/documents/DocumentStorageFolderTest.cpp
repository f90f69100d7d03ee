#include "documents/DocumentStorageFolder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(DocumentStorageFolderTest, NamesLoseSeparatorsLeadingDotsAndControlCharacters) {
  const QList<std::pair<QString, QString>> cases = {
      {"../x.pdf", "x.pdf"},
      {"a/b\\c", "abc"},
      {"  ...hidden  ", "hidden"},
      {"line\nbreak\ttab", "linebreaktab"},
      {"..", ""},
      {"Budget – 2024", "Budget – 2024"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(DocumentStorageFolder::sanitizedFileName(given), expected) << given.toStdString();
  }
  const QString longName = DocumentStorageFolder::sanitizedFileName(QString(300, QChar(0x00E9)));
  EXPECT_LE(longName.toUtf8().size(), 200) << "within the file system's name limit";
}

TEST(DocumentStorageFolderTest, NewFilesNeverReplaceWhatIsThere) {
  const QString folder = TestEnvironment::home() + "/made/on/demand";
  const auto first = DocumentStorageFolder::writeNewFile(folder, "Notes", ".md", "one");
  ASSERT_TRUE(first) << first.error().message.toStdString();
  EXPECT_EQ(*first, folder + "/Notes.md");
  // A dangling link is a taken name too: writing through it would land wherever it points.
  QFile::link(TestEnvironment::home() + "/elsewhere.md", folder + "/Notes 2.md");
  const auto third = DocumentStorageFolder::writeNewFile(folder, "../Notes", "md", "three");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, folder + "/Notes 3.md");
  EXPECT_FALSE(QFile::exists(TestEnvironment::home() + "/elsewhere.md"));
  QFile written(*first);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "one");
  EXPECT_EQ(*DocumentStorageFolder::writeNewFile(folder, "", ".md", ""), folder + "/Untitled.md");
}

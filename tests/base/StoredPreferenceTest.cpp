#include "base/StoredPreference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// The settings file is replaced as a whole on every write, so a write gives it a new inode.
ino_t settingsFileInode() {
  struct stat status {};
  const QByteArray path = QFile::encodeName(QSettings().fileName());
  return ::stat(path.constData(), &status) == 0 ? status.st_ino : 0;
}
}  // namespace

TEST(StoredPreferenceTest, OnlyAChangedValueRewritesTheSettingsFile) {
  StoredPreference::write(QStringLiteral("activityBarVisible"), true);
  const ino_t written = settingsFileInode();
  ASSERT_NE(written, 0u) << "a first value creates the file";
  EXPECT_EQ(QSettings().value(QStringLiteral("activityBarVisible")).toString(), "true");

  // The same value again, as a bool or in the text form the file holds: nothing is written.
  StoredPreference::write(QStringLiteral("activityBarVisible"), true);
  StoredPreference::write(QStringLiteral("activityBarVisible"), QStringLiteral("true"));
  EXPECT_EQ(settingsFileInode(), written);

  StoredPreference::write(QStringLiteral("activityBarVisible"), false);
  EXPECT_NE(settingsFileInode(), written);
  EXPECT_EQ(QSettings().value(QStringLiteral("activityBarVisible")).toString(), "false");

  // An empty text over a missing key is still a value of its own.
  StoredPreference::write(QStringLiteral("liveSessionsDirectory"), QString());
  EXPECT_TRUE(QSettings().contains(QStringLiteral("liveSessionsDirectory")));
}

namespace {
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}
}  // namespace

// A preferences file with junk in it: every line it cannot read stays where it was, a write changes
// only its own line (a new key goes to the end of its section), the file before is kept beside it
// (0600), and the lines it could not read are said once.
TEST(StoredPreferenceTest, TheFileKeepsEveryOtherLineAndTheOneBeforeIt) {
  const QString path = QSettings().fileName();
  ASSERT_TRUE(path.endsWith("/Tarnwick/Tarnwick.conf")) << path.toStdString();
  const QByteArray original =
      "[General]\n"
      "activityBarVisible=true\n"
      "\xff\xfe junk\n"
      "garbage line\n"
      "mystery=@Variant(\\0\\0\\0\\x7f)\n"
      "; a comment\n"
      "liveSessionsDirectory=\"/home/a, b\"\n"
      "[Other]\n"
      "x=1\n";
  QDir().mkpath(QFileInfo(path).path());
  writeBytes(path, original);
  (void)StoredPreference::takeRefusals();  // what earlier reads of other files left

  EXPECT_EQ(QSettings().value("activityBarVisible").toString(), "true");
  EXPECT_EQ(QSettings().value("liveSessionsDirectory").toString(), "/home/a, b");
  EXPECT_EQ(QSettings().value("Other/x").toString(), "1");
  EXPECT_FALSE(QSettings().contains("mystery")) << "a kind of value the store does not read";

  StoredPreference::write("activityBarVisible", false);
  StoredPreference::write("studyPanelTab", "quiz, then audio");
  EXPECT_EQ(fileBytes(path),
            "[General]\n"
            "activityBarVisible=false\n"
            "\xff\xfe junk\n"
            "garbage line\n"
            "mystery=@Variant(\\0\\0\\0\\x7f)\n"
            "; a comment\n"
            "liveSessionsDirectory=\"/home/a, b\"\n"
            "studyPanelTab=\"quiz, then audio\"\n"
            "[Other]\n"
            "x=1\n");
  EXPECT_EQ(QSettings().value("studyPanelTab").toString(), "quiz, then audio") << "reads back as written";
  const QString backup = path + ".bak";
  EXPECT_EQ(fileBytes(backup), QByteArray(original).replace("activityBarVisible=true", "activityBarVisible=false"))
      << "the file as it was before the last write";
  struct stat backupStatus {};
  ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &backupStatus), 0);
  EXPECT_EQ(backupStatus.st_mode & 0777, 0600u);

  EXPECT_EQ(StoredPreference::takeRefusals(),
            "Preferences file " + path + ": lines 3, 4, 5 are not settings. Its lines stay as they are.");
  EXPECT_EQ(StoredPreference::takeRefusals(), "") << "said once";
}

#include "base/StoredPreference.h"

#include <QFile>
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

#include "live/records/LiveSessionStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

TEST(LiveSessionFoldersTest, DefaultFolderIsUnderTheDataFolderAndNotCreated) {
  const QString expected = QDir::cleanPath(TestEnvironment::dataHome()) + "/Tarnwick/LiveSessions";
  EXPECT_EQ(LiveSessionStore::defaultSessionsDirectory(), QUrl::fromLocalFile(expected));
  EXPECT_FALSE(QFileInfo::exists(expected));
}

TEST(LiveSessionFoldersTest, RememberedFolderIsStoredStandardized) {
  const struct {
    QString given;
    QString stored;
  } cases[] = {
      {"/srv/talks/", "/srv/talks"},
      {"/srv/./talks/2026/../archive", "/srv/talks/archive"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    LiveSessionStore::rememberSessionsDirectory(QUrl::fromLocalFile(c.given));
    EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(), c.stored) << c.given.toStdString();
  }
}

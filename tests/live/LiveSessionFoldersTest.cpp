#include "base/StoredPreference.h"
#include "live/records/LiveSessionStore.h"
#include "support/ScopedEnvironment.h"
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

TEST(LiveSessionFoldersTest, ChosenFolderIsStoredStandardized) {
  const struct {
    QString given;
    QString stored;
  } cases[] = {
      {"/srv/talks/", "/srv/talks"},
      {"/srv/./talks/2026/../archive", "/srv/talks/archive"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile(c.given));
    EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(), c.stored) << c.given.toStdString();
  }
}

TEST(LiveSessionFoldersTest, RootIsTheFirstUsableCandidateAndIsCreated) {
  const QString home = TestEnvironment::home();
  const QString fallback = QDir::cleanPath(TestEnvironment::dataHome()) + "/Tarnwick/LiveSessions";
  const struct {
    std::optional<QString> chosen;  // none: the key is not set
    std::optional<QString> environment;
    QString root;
  } cases[] = {
      {" \n ~/talks/./2026/ \t", "/ignored", home + "/talks/2026"},
      {"~", std::nullopt, home},
      {"  \n", " " + home + "/env/../from-env\n", home + "/from-env"},
      {std::nullopt, home + "/only-env", home + "/only-env"},
      {"", "   ", fallback},
      {std::nullopt, std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    QSettings settings;
    if (c.chosen) {
      settings.setValue(LiveSessionStore::sessionsDirectoryKey, *c.chosen);
    } else {
      settings.remove(LiveSessionStore::sessionsDirectoryKey);
    }
    if (c.environment) {
      environment.set(LiveSessionStore::sessionsDirectoryVariable, *c.environment);
    } else {
      environment.unset(LiveSessionStore::sessionsDirectoryVariable);
    }
    EXPECT_EQ(LiveSessionStore::sessionsDirectory(), QUrl::fromLocalFile(c.root)) << c.root.toStdString();
    EXPECT_TRUE(QFileInfo(c.root).isDir()) << c.root.toStdString();
  }
}

// A root in the kernel's own folders is never made, written into or stored: the next candidate
// serves, and the stored one is said.
TEST(LiveSessionFoldersTest, AFolderOfTheSystemIsRefused) {
  (void)StoredPreference::takeRefusals();
  QSettings().setValue(LiveSessionStore::sessionsDirectoryKey, "/proc/self/fd");
  const QString fallback = QDir::cleanPath(TestEnvironment::dataHome()) + "/Tarnwick/LiveSessions";
  EXPECT_EQ(LiveSessionStore::sessionsDirectory(), QUrl::fromLocalFile(fallback));
  EXPECT_TRUE(
      StoredPreference::takeRefusals().contains("liveSessionsDirectory=/proc/self/fd is a folder of the system"));

  LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile("/sys/kernel/talks"));
  EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(), "/proc/self/fd")
      << "not stored over the line that was there";
}

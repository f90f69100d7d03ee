#include "app/OpenableTarget.h"
#include "documents/AppURL.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
struct Expected {
  const char* path;  // nullptr: nothing; a leading "~" stands for the home folder
  std::optional<qint64> page;
};

std::optional<AppURLTarget> expected(const Expected& e) {
  if (!e.path) return std::nullopt;
  QString path = QString::fromUtf8(e.path);
  if (path.startsWith(u'~')) path = TestEnvironment::home() + path.mid(1);
  return AppURLTarget{path, e.page};
}
}  // namespace

TEST(AppURLTest, ParsesExplicitAndPathForms) {
  const struct {
    const char* text;
    Expected result;
  } cases[] = {
      {"tarnwick://open?path=~/Books/a.pdf&page=12", {"~/Books/a.pdf", 12}},
      {"Tarnwick://open?PATH=/tmp/x.pdf&Page=3", {"/tmp/x.pdf", 3}},
      {"tarnwick://open?path=/tmp/x.pdf&page=abc", {"/tmp/x.pdf", std::nullopt}},
      {"tarnwick://open?path=/tmp/x.pdf&page=0", {"/tmp/x.pdf", std::nullopt}},
      {"tarnwick://open?path=/tmp/x.pdf&page=-2", {"/tmp/x.pdf", std::nullopt}},
      {"tarnwick://open/Users/me/a.pdf?page=0", {"/Users/me/a.pdf", std::nullopt}},
      {"tarnwick:///Users/me/a.pdf", {"/Users/me/a.pdf", std::nullopt}},
      {"tarnwick://Users/me/a.pdf", {"/Users/me/a.pdf", std::nullopt}},
      {"tarnwick://open/tmp/x.pdf?path=/other.pdf", {"/other.pdf", std::nullopt}},
      {"tarnwick://files/tmp/x.pdf?path=/other.pdf", {"/files/tmp/x.pdf", std::nullopt}},
      {"tarnwick://open", {nullptr, std::nullopt}},
      {"tarnwick://open?path=", {nullptr, std::nullopt}},
      {"file:///tmp/a.pdf", {nullptr, std::nullopt}},
      // Beyond the documented rows.
      {"TARNWICK://OPEN?path=/tmp/x.pdf&page=+7", {"/tmp/x.pdf", 7}},
      {"tarnwick://open?path=/a.pdf&page=x&page=3", {"/a.pdf", std::nullopt}},
      {"tarnwick://open?path=/a.pdf&page=9223372036854775808", {"/a.pdf", std::nullopt}},
      {"tarnwick://open?path=/a.pdf&page=9223372036854775807", {"/a.pdf", 9223372036854775807}},
      {"tarnwick://open?path=/a.pdf&page=2.5", {"/a.pdf", std::nullopt}},
      {"tarnwick://open?path=%2Ftmp%2FMy%20Book.pdf", {"/tmp/My Book.pdf", std::nullopt}},
      {"tarnwick:///tmp/My%20Book.pdf#frag", {"/tmp/My Book.pdf", std::nullopt}},
      {"tarnwick://files?path=/a.pdf", {"/a.pdf", std::nullopt}},
      {"tarnwick:/tmp/a.pdf?path=/b.pdf", {"/tmp/a.pdf", std::nullopt}},
      {"tarnwick://open/", {nullptr, std::nullopt}},
      {"tarnwick:", {nullptr, std::nullopt}},
      {"notes.pdf", {nullptr, std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto result = parseAppURL(QString::fromUtf8(c.text));
    const auto want = expected(c.result);
    EXPECT_EQ(result.has_value(), want.has_value()) << c.text;
    if (result && want) {
      EXPECT_EQ(result->path, want->path) << c.text;
      EXPECT_EQ(result->page, want->page) << c.text;
    }
  }
}

TEST(AppURLTest, RecognisesOurScheme) {
  const struct {
    const char* text;
    bool appURL;
  } cases[] = {
      {"tarnwick://open", true},   {"TarnWick:x", true}, {"tarnwicks://open", false},
      {" tarnwick://open", false}, {"file:///a", false}, {"/tmp/tarnwick:a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAppURL(QString::fromUtf8(c.text)), c.appURL) << c.text;
}

TEST(AppURLTest, OpenableTargets) {
  // Relative names are looked up in the launch folder.
  const QString launchFolder = TestEnvironment::home() + QStringLiteral("/launch");
  QDir().mkpath(launchFolder + QStringLiteral("/books"));
  for (const char* name : {"notes.markdown", "notes.txt"}) {
    QFile file(launchFolder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ScopedEnvironment environment;
  environment.set(QStringLiteral("TARNWICK_LAUNCH_CWD"), launchFolder);

  const struct {
    const char* text;
    bool openable;
    bool atLaunch;
  } cases[] = {
      {"notes.MD", true, false},
      {"missing.pdf", true, false},
      {"chapter.HTM", true, false},
      {"notes.markdown", true, true},
      {"notes.txt", true, true},
      {"notes.epub", false, false},
      {"books", true, true},
      {"~/launch/notes.txt", true, true},
      {"ftp://host/a.pdf", true, false},
      {"ftp://host/a.txt", false, false},
      {"https://example.org/article", true, true},
      {"HTTP://example.org", true, true},
      {"file:///nowhere/a.epub", true, true},
      {"tarnwick://open?path=/a.epub", true, true},
      {" \t\n ", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(isOpenableTarget(text), c.openable) << c.text;
    EXPECT_EQ(isOpenableLaunchTarget(text), c.atLaunch) << c.text << " at launch";
  }
}

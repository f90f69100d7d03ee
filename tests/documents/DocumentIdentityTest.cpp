#include "documents/DocumentIdentity.h"
#include "documents/WebTextDriver.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {
// SHA-256 by the system's own tool, so the id is checked against an independent digest.
QString sha256sum(const QByteArray& data) {
  QProcess process;
  process.start(QStringLiteral("sha256sum"), {});
  process.write(data);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(hangBoundMs));
  return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

DocumentDriverPtr driverTitled(const QString& title) {
  return std::make_shared<WebTextDriver>(WebTextDriver::Contents{.title = title, .docType = "txt"});
}
}  // namespace

TEST(DocumentIdentityTest, IdIsTheDigestOfTitleBarSource) {
  const QString expected = sha256sum("Notes|/home/u/Notes.pdf");
  ASSERT_EQ(expected.size(), 64);
  const auto driver = driverTitled("Notes");
  EXPECT_EQ(DocumentIdentity::documentId(driver.get(), "/home/u/Notes.pdf"), expected);
  EXPECT_EQ(DocumentIdentity::sha256Hex("Notes|/home/u/Notes.pdf"), expected);

  // Non-ASCII titles are hashed as UTF-8.
  EXPECT_EQ(DocumentIdentity::documentId(std::optional<QString>(QStringLiteral("Über")), "/d/ü.md"),
            sha256sum(QStringLiteral("Über|/d/ü.md").toUtf8()));
}

TEST(DocumentIdentityTest, IdWithoutDriverEmptyTitleStableIdAndNothingOpen) {
  EXPECT_EQ(DocumentIdentity::documentId(nullptr, "https://example.org/a"),
            sha256sum("untitled|https://example.org/a"));
  const auto untitled = driverTitled("");
  EXPECT_EQ(DocumentIdentity::documentId(untitled.get(), "/x.txt"), sha256sum("|/x.txt"))
      << "an empty title is hashed as it is";
  EXPECT_EQ(DocumentIdentity::documentId(nullptr, ""), "") << "nothing open gives no id";

  const QHash<QString, QString> stable{{"/w/doc.pdf", "stable-42"}};
  const auto driver = driverTitled("doc");
  EXPECT_EQ(DocumentIdentity::documentId(driver.get(), "/w/doc.pdf", stable), "stable-42");
  EXPECT_EQ(DocumentIdentity::documentId(driver.get(), "/w/other.pdf", stable), sha256sum("doc|/w/other.pdf"));
}

TEST(DocumentIdentityTest, SourcesNormaliseAndKeyReadingPositions) {
  ScopedEnvironment environment;
  environment.set("TARNWICK_LAUNCH_CWD", "/launch/here");
  const QString home = QDir::homePath();
  const struct {
    QString source;
    QString normalized;
  } cases[] = {
      {"", ""},
      {"https://example.org/a?b=1#c", "https://example.org/a?b=1#c"},
      {"  HTTP://example.org/x ", "HTTP://example.org/x"},
      {"/home/u/./docs/../Notes.pdf", "/home/u/Notes.pdf"},
      {"~/Notes.md", home + "/Notes.md"},
      {"~", home},
      {"papers/a.pdf", "/launch/here/papers/a.pdf"},
      {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentIdentity::normalizedSource(c.source), c.normalized) << c.source.toStdString();
  }
  EXPECT_EQ(DocumentIdentity::readingPositionKey("/home/u/x/../Notes.pdf"),
            "reading_position_v1_" + sha256sum("/home/u/Notes.pdf"));
}

TEST(DocumentIdentityTest, ExistingFileUrlExpandsResolvesAndChecks) {
  const QString home = QDir::homePath();
  ASSERT_TRUE(QDir(home).mkpath("docs/sub"));
  QFile file(home + "/docs/Notes.md");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  EXPECT_EQ(existingFileURL("  ~/docs/Notes.md "), QUrl::fromLocalFile(home + "/docs/Notes.md"));
  EXPECT_EQ(existingFileURL(home + "/docs/sub/../Notes.md"), QUrl::fromLocalFile(home + "/docs/Notes.md"));
  EXPECT_EQ(existingFileURL("~/docs/sub"), QUrl::fromLocalFile(home + "/docs/sub")) << "folders count";
  EXPECT_EQ(existingFileURL("~/docs/missing.md"), std::nullopt);
  EXPECT_EQ(existingFileURL("   "), std::nullopt);
  {
    ScopedEnvironment environment;
    environment.set("TARNWICK_LAUNCH_CWD", home + "/docs");
    EXPECT_EQ(existingFileURL("Notes.md"), QUrl::fromLocalFile(home + "/docs/Notes.md"));
  }
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(home));
  EXPECT_EQ(existingFileURL("docs/Notes.md"), QUrl::fromLocalFile(home + "/docs/Notes.md"))
      << "without a launch folder, the current folder";
  QDir::setCurrent(saved);
}

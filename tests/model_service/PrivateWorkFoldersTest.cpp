/*
 * Creates work folders through PrivateWorkFolders and inspects the result on disk: the parent
 * folder, the generated name, the permission bits, and the refusal of prefixes that would change
 * the path. The location test moves from the runtime folder to the fallback by changing the
 * environment midway, so its two rounds depend on their order.
 */
#include "model_service/PrivateWorkFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
unsigned modeOf(const QString& path) {
  struct stat info {};
  // lstat looks at the entry itself instead of following a symbolic link. A failed lookup gives 0,
  // which cannot pass for the expected 0700.
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}
}  // namespace

// Work folders are made 0700 inside the private Tarnwick folder: under $XDG_RUNTIME_DIR, or under
// <temp>/tarnwick-<uid> when that variable is unset. Each gets a name of its own.
TEST(PrivateWorkFoldersTest, FoldersAreMadePrivateInsideTheRuntimeFolderOrItsFallback) {
  const QString temp = TestEnvironment::home() + "/tmp";
  ASSERT_TRUE(QDir().mkpath(temp));
  ScopedEnvironment environment;
  environment.set("TMPDIR", temp);
  const QString fallback = temp + QStringLiteral("/tarnwick-%1/Tarnwick").arg(::getuid());
  const QRegularExpression name("^tarnwick-narration-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

  for (const QString& root : {TestEnvironment::runtimeDir() + "/Tarnwick", fallback}) {
    SCOPED_TRACE(root.toStdString());
    // Unsetting lasts for the rest of the test, so the fallback has to be the second root.
    if (root == fallback) environment.unset("XDG_RUNTIME_DIR");
    const auto first = PrivateWorkFolders::create("tarnwick-narration-");
    const auto second = PrivateWorkFolders::create("tarnwick-narration-");
    ASSERT_TRUE(first) << first.error().message.toStdString();
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    for (const QString& folder : {*first, *second}) {
      EXPECT_EQ(QFileInfo(folder).absolutePath(), root);
      EXPECT_TRUE(name.match(QFileInfo(folder).fileName()).hasMatch()) << folder.toStdString();
      EXPECT_EQ(modeOf(folder), 0700u);
    }
    EXPECT_EQ(modeOf(root), 0700u);
  }
}

TEST(PrivateWorkFoldersTest, APrefixThatIsAPathIsRefused) {
  // Besides prefixes with a separator, the bare names "." and ".." are turned down too.
  for (const QString& prefix :
       {QStringLiteral("../escape-"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral(".")}) {
    EXPECT_FALSE(PrivateWorkFolders::create(prefix)) << prefix.toStdString();
  }
  EXPECT_FALSE(QDir(TestEnvironment::runtimeDir()).exists("escape-"));
}

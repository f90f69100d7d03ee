/*
 * Checks where a helper file is looked for: beside the program first, then in lib/tarnwick next to
 * the program's own folder. A small tree under the test home stands for a build and an
 * installation.
 */
#include "base/ProgramFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Makes an empty file and its parent folders. A failed assertion here ends only this helper, not
// the test that called it.
void touch(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(ProgramFiles, BesideTheProgramFirstThenTheInstalledFolder) {
  const QDir root(TestEnvironment::home());
  const QString build = root.filePath(QStringLiteral("build/bin"));
  const QString installed = root.filePath(QStringLiteral("prefix/bin"));
  ASSERT_TRUE(QDir().mkpath(build));
  ASSERT_TRUE(QDir().mkpath(installed));
  touch(build + QStringLiteral("/TarnwickModelService"));
  touch(root.filePath(QStringLiteral("prefix/lib/tarnwick/TarnwickModelService")));
  // A second copy where the build's fallback would look, so the first check shows that the one
  // beside the program wins.
  touch(root.filePath(QStringLiteral("build/lib/tarnwick/TarnwickModelService")));

  EXPECT_EQ(ProgramFiles::locate(build, QStringLiteral("TarnwickModelService")),
            build + QStringLiteral("/TarnwickModelService"));
  EXPECT_EQ(ProgramFiles::locate(installed, QStringLiteral("TarnwickModelService")),
            root.filePath(QStringLiteral("prefix/lib/tarnwick/TarnwickModelService")));
  EXPECT_EQ(ProgramFiles::locate(installed, QStringLiteral("libtarnwick_web_engine.so")), QString());
  // A folder of that name is no helper.
  ASSERT_TRUE(QDir().mkpath(installed + QStringLiteral("/libtarnwick_web_engine.so")));
  EXPECT_EQ(ProgramFiles::locate(installed, QStringLiteral("libtarnwick_web_engine.so")), QString());
  // The candidates are listed in order of preference whether or not they exist; no file x was
  // made.
  EXPECT_EQ(ProgramFiles::candidates(installed, QStringLiteral("x")),
            (QStringList{installed + QStringLiteral("/x"), root.filePath(QStringLiteral("prefix/lib/tarnwick/x"))}));
}

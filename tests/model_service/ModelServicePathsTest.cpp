/*
 * Checks where the service puts its socket and which output files it agrees to write. The runtime
 * folder comes from XDG_RUNTIME_DIR if that is usable and otherwise from a per-user folder under
 * TMPDIR, and either must be private to the user. Output paths are judged by where they lead once
 * links and dots are resolved, so the tests build real folders and links under the test home.
 */
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceProtocol.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Mode 0700, the only one these tests expect to be accepted for a runtime folder.
const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}

TEST(ModelServicePathsTest, SocketLivesInThePrivateRuntimeFolderNamedByVersionAndUser) {
  const auto path = ModelServicePaths::socketPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path,
            TestEnvironment::runtimeDir() + QStringLiteral("/tarnwick-model-service-v16-%1.sock").arg(::getuid()));
}

TEST(ModelServicePathsTest, RuntimeFolderFallsBackToAPrivateFolderOfOurOwn) {
  const QString temp = TestEnvironment::home() + "/tmp";
  ASSERT_TRUE(QDir().mkpath(temp));
  ScopedEnvironment environment;
  environment.set("TMPDIR", temp);
  const QString fallback = temp + QStringLiteral("/tarnwick-%1").arg(::getuid());

  const QString open = TestEnvironment::home() + "/open-runtime";
  ASSERT_TRUE(QDir().mkpath(open));
  // This makes the mode 0705, so other users could list and enter the folder.
  ASSERT_TRUE(QFile::setPermissions(open, ownerOnly | QFileDevice::ReadOther | QFileDevice::ExeOther));
  // Unusable values in turn: empty, relative, open to others and missing. After the first pass the
  // fallback folder already exists, so later passes also show that an existing private one is
  // accepted again.
  for (const QByteArray& runtime :
       {QByteArray(), QByteArray("relative/dir"), open.toUtf8(), QByteArray("/nonexistent-runtime-folder")}) {
    environment.set("XDG_RUNTIME_DIR", QString::fromUtf8(runtime));
    const auto folder = ModelServicePaths::runtimeFolder();
    ASSERT_TRUE(folder) << runtime.constData();
    EXPECT_EQ(*folder, fallback) << runtime.constData();
    struct stat info {};
    // lstat does not follow links, so the mode checked belongs to the entry at that path itself.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }

  // A fallback folder someone opened up is not used.
  ASSERT_TRUE(QFile::setPermissions(fallback, ownerOnly | QFileDevice::WriteOther | QFileDevice::ExeOther));
  // XDG_RUNTIME_DIR still names the missing folder, so the fallback, now mode 0703, is the only
  // candidate and its refusal reaches the caller of socketPath.
  const auto refused = ModelServicePaths::socketPath();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("not a private folder of this user"));
}

TEST(ModelServicePathsTest, OutputPathsAreAcceptedOnlyInsideTheOutputFolder) {
  const auto root = ModelServicePaths::outputFolder();
  ASSERT_TRUE(root);
  ASSERT_TRUE(QDir().mkpath(*root + "/voice/run"));
  // One link sits inside the root and leads out, the other sits outside and leads in. Comparing
  // path prefixes alone would get both wrong.
  ASSERT_TRUE(QFile::link(TestEnvironment::home(), *root + "/escape"));
  ASSERT_TRUE(QFile::link(*root + "/voice", TestEnvironment::home() + "/inside-link"));
  struct Case {
    QString requested;
    QString accepted;  // empty: refused
  };
  // An accepted path comes back resolved: inside-link/run/a.wav under the home becomes
  // voice/run/a.wav under the root. The file itself need not exist but its folder must, which is
  // why missing-folder is refused, and a path that names a folder is refused as well.
  const Case cases[] = {
      {*root + "/voice/run/chunk-000.wav", *root + "/voice/run/chunk-000.wav"},
      {*root + "/direct.wav", *root + "/direct.wav"},
      {TestEnvironment::home() + "/inside-link/run/a.wav", *root + "/voice/run/a.wav"},
      {TestEnvironment::home() + "/chunk.wav", {}},
      {*root + "/../outside.wav", {}},
      {*root + "/voice/run/../../../outside.wav", {}},
      {*root + "/escape/planted.wav", {}},
      {"relative/chunk.wav", {}},
      {*root + "/missing-folder/a.wav", {}},
      {*root + "/voice/run", {}},
      {*root + "/voice/run/..", {}},
  };
  for (const auto& c : cases) {
    const auto result = ModelServicePaths::acceptOutputPath(c.requested);
    if (c.accepted.isEmpty()) {
      EXPECT_FALSE(result) << c.requested.toStdString();
    } else {
      ASSERT_TRUE(result) << c.requested.toStdString() << ": " << result.error().message.toStdString();
      EXPECT_EQ(*result, c.accepted);
    }
  }
}

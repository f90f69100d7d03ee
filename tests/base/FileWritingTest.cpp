#include "base/FileWriting.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of `bytes`, last written an hour ago (before this test program started) unless `fresh`.
void leaveFile(const QString& path, const QByteArray& bytes = "half a save", bool fresh = false) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  if (fresh) return;
  const timespec hourAgo{std::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary folder of the test's own, holding a document and what saves of it and of others left.
class LeftTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = QDir(TestEnvironment::home()).filePath(QStringLiteral("papers-%1").arg(++count));
    ASSERT_TRUE(QDir().mkpath(folder));
    document = folder + "/notes.md";
    leaveFile(document, "# Notes\n");
  }
  QString at(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

  static inline int count = 0;
  QString folder;
  QString document;
};

}  // namespace

// Only what a killed save of this user left is removed: of the writes' own naming, a regular
// file, older than this process and held by no writer. Beside a document only its own go; a
// folder's sweep takes those of any name.
TEST_F(LeftTemporaries, OnlyThoseAKilledSaveLeftAreRemoved) {
  const struct {
    const char* name;
    bool besideDocument;  // removed when the document is opened or saved
    bool inFolder;        // removed by a sweep of the folder
  } cases[] = {
      {".notes.md.tmp-0123456789abcdef", true, true},       {".other.md.tmp-0123456789abcdef", false, true},
      {".notes.md.tmp-0123456789abcdeg", false, false},    // not hexadecimal
      {".notes.md.tmp-0123456789abcde", false, false},     // fifteen digits
      {".notes.md.tmp-0123456789ABCDEF", false, false},    // the writes' digits are lower-case
      {"notes.md.tmp-0123456789abcdef", false, false},     // not hidden
      {".notes.md.tmp-0123456789abcdef.bak", false, false}, {".notes.md", false, false},
  };
  const auto leaveAll = [&] {
    for (const auto& c : cases) leaveFile(at(c.name));
  };
  const auto expectLeft = [&](bool removedBeside, bool removedInFolder, const char* when) {
    for (const auto& c : cases) {
      const bool removed = (removedBeside && c.besideDocument) || (removedInFolder && c.inFolder);
      EXPECT_EQ(QFileInfo::exists(at(c.name)), !removed) << when << ": " << c.name;
    }
  };

  leaveAll();
  EXPECT_EQ(FileWriting::removeLeftTemporaries(document), 1);
  expectLeft(true, false, "beside the document");

  leaveAll();
  ASSERT_TRUE(FileWriting::replaceFile(document, QByteArray("# Notes, saved\n")));
  expectLeft(true, false, "at its save");
  EXPECT_EQ(contents(document), "# Notes, saved\n");
  EXPECT_EQ(QDir(folder).entryList({".notes.md.tmp-*"}, QDir::Files | QDir::Hidden).size(), 4)
      << "the save's own temporary went with its rename";

  leaveAll();
  EXPECT_EQ(FileWriting::removeLeftTemporariesIn(folder), 2);
  expectLeft(false, true, "in the folder");
}

TEST_F(LeftTemporaries, NothingInUseOrNotOfTheWritesIsTouched) {
  // Written since this process started: another process's save may be writing it now.
  leaveFile(at(".notes.md.tmp-1111111111111111"), "fresh", /*fresh=*/true);
  // Old, but locked: a save that has been writing for long.
  leaveFile(at(".notes.md.tmp-2222222222222222"));
  const int held = ::open(QFile::encodeName(at(".notes.md.tmp-2222222222222222")).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Another user's.
  leaveFile(at(".notes.md.tmp-3333333333333333"));
  ASSERT_EQ(::chown(QFile::encodeName(at(".notes.md.tmp-3333333333333333")).constData(), 4321, 4321), 0);
  // A link of that name to a file of the user's, and a folder of that name.
  leaveFile(at("kept.txt"), "the user's");
  ASSERT_TRUE(QFile::link(at("kept.txt"), at(".notes.md.tmp-4444444444444444")));
  ASSERT_TRUE(QDir().mkpath(at(".notes.md.tmp-5555555555555555")));

  EXPECT_EQ(FileWriting::removeLeftTemporaries(document), 0);
  EXPECT_EQ(FileWriting::removeLeftTemporariesIn(folder), 0);
  for (const char* name :
       {".notes.md.tmp-1111111111111111", ".notes.md.tmp-2222222222222222", ".notes.md.tmp-3333333333333333",
        ".notes.md.tmp-4444444444444444", ".notes.md.tmp-5555555555555555"}) {
    EXPECT_TRUE(QFileInfo(at(name)).exists() || QFileInfo(at(name)).isSymLink()) << name;
  }
  EXPECT_EQ(contents(at("kept.txt")), "the user's");

  ::close(held);
  EXPECT_EQ(FileWriting::removeLeftTemporariesIn(folder), 1) << "once its writer let go";
  EXPECT_FALSE(QFileInfo::exists(at(".notes.md.tmp-2222222222222222")));
}

// A write that is still going on keeps its temporary through a sweep, even one that takes it for
// old: its writer holds it locked until the rename.
TEST_F(LeftTemporaries, AWriteGoingOnKeepsItsTemporaryThroughASweep) {
  int sweptAway = -1;
  const Result<void> written = FileWriting::replaceFile(document, [&](int fd) -> Result<void> {
    const timespec hourAgo{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ::futimens(fd, times);
    sweptAway = FileWriting::removeLeftTemporariesIn(folder) + FileWriting::removeLeftTemporaries(document);
    if (FileWriting::writeAll(fd, "# Notes, kept\n", 14) != 0) return fail(QStringLiteral("write failed"));
    return {};
  });
  ASSERT_TRUE(written) << written.error().message.toStdString();
  EXPECT_EQ(sweptAway, 0);
  EXPECT_EQ(contents(document), "# Notes, kept\n");
}

// A recovery killed half way leaves its working folder: an old one of that naming goes with all it
// holds; a fresh one, one of another naming and a link to a folder stay (and the linked folder keeps
// its files).
TEST_F(LeftTemporaries, AWorkingFolderAKilledRunLeftGoesAndNothingElse) {
  const auto makeFolder = [&](const char* name, bool fresh) {
    const QString path = at(name);
    EXPECT_TRUE(QDir().mkpath(path));
    leaveFile(path + "/copy.sqlite", "pages");
    if (fresh) return path;
    const timespec hourAgo{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    return path;
  };
  const QString left = makeFolder(".work-Ab12cD", false);
  const QString fresh = makeFolder(".work-Zx98yW", true);
  const QString otherName = makeFolder(".work-toolong1", false);
  const QString target = makeFolder("kept", false);
  const QString link = at(".work-Li12nk");
  ASSERT_TRUE(QFile::link(target, link));
  const timespec hourAgo{std::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

  EXPECT_EQ(FileWriting::removeLeftFoldersIn(folder, ".work-"), 1);
  EXPECT_FALSE(QFileInfo::exists(left));
  for (const QString& path : {fresh, otherName, target + "/copy.sqlite"}) {
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

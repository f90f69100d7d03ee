/*
 * Runs WorkspaceScanner on real files in the test home and checks what it lists, in which order,
 * and where it stops. Each test builds its tree with touch, scans the root, and mostly compares
 * the flattened result from outline, where "/" marks a folder and "~" a live session. The limits
 * on depth and entry count are each checked right at their edge. The last test needs no files, as
 * it checks just the path arithmetic.
 */
#include "WorkspaceTree.h"
#include "support/TestEnvironment.h"
#include "workspaces/WorkspaceScanner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using WorkspaceTree::outline;
using WorkspaceTree::touch;

class WorkspaceScanTest : public ::testing::Test {
 protected:
  // This is only a path: the folder does not exist until touch or mkpath makes it.
  QString root() const { return QDir(TestEnvironment::home()).filePath("Workspace"); }
  QString at(const QString& relative) const { return QDir(root()).filePath(relative); }
};

TEST_F(WorkspaceScanTest, ListsFoldersFirstInFileBrowserOrderAndLeavesOutWhatDoesNotOpen) {
  for (const char* path :
       {"Chapter 10.md", "Chapter 2.md", "banana.txt", "Apple.pdf", "image.png", "Makefile", "Zeta/b.csv",
        "Zeta/Inner/c.py", "Zeta/a.docx", "alpha/Chapter 10.txt", "alpha/Chapter 2.txt", ".hidden.pdf",
        ".git/config.yml", ".tarnwick/identity.json", ".tarnwick/cache.md", "pictures/cover.png", "empty/.keep.md"}) {
    touch(at(path));
  }
  ASSERT_TRUE(QDir().mkpath(at("nothing")));
  // A recording: one leaf, whatever it holds.
  touch(at("Lecture/session.json"), "{}");
  touch(at("Lecture/transcript.txt"));

  const auto scanned = WorkspaceScanner::scan(root());
  ASSERT_TRUE(scanned) << scanned.error().message.toStdString();
  // Order ignores case (alpha, Lecture, Zeta) and compares digits as numbers (2 before 10). The
  // folders pictures, empty and nothing are absent because they hold nothing that would be listed.
  EXPECT_EQ(outline(*scanned), (QStringList{"alpha/", "alpha/Chapter 2.txt", "alpha/Chapter 10.txt", "Lecture~",
                                            "Zeta/", "Zeta/Inner/", "Zeta/Inner/c.py", "Zeta/a.docx", "Zeta/b.csv",
                                            "Apple.pdf", "banana.txt", "Chapter 2.md", "Chapter 10.md"}));

  // The indexes follow the order above: 0 is alpha, 1 is Lecture, 2 is Zeta, whose first child is
  // the folder Inner.
  const WorkspaceFileItem& lecture = (*scanned)[1];
  EXPECT_EQ(lecture.kind, WorkspaceFileItem::Kind::liveSession);
  EXPECT_TRUE(lecture.children.isEmpty());
  const WorkspaceFileItem& inner = (*scanned)[2].children[0].children[0];
  EXPECT_EQ(inner.id, "Zeta/Inner/c.py");
  EXPECT_EQ(inner.name, "c.py");
  EXPECT_EQ(inner.url, QUrl::fromLocalFile(at("Zeta/Inner/c.py")));
  EXPECT_EQ(inner.kind, WorkspaceFileItem::Kind::code);
}

TEST_F(WorkspaceScanTest, ReadsEightFolderLevelsBelowTheRoot) {
  QString folder;
  for (int depth = 1; depth <= 10; ++depth) {
    // The path grows with each pass, so every level holds one file and the next folder: d1/f1.txt,
    // then d1/d2/f2.txt.
    folder += QStringLiteral("d%1/").arg(depth);
    touch(at(folder + QStringLiteral("f%1.txt").arg(depth)));
  }
  const auto scanned = WorkspaceScanner::scan(root());
  ASSERT_TRUE(scanned);
  const QStringList lines = outline(*scanned);
  EXPECT_TRUE(lines.contains("d1/d2/d3/d4/d5/d6/d7/d8/f8.txt")) << "files inside the folder at depth 8 are listed";
  EXPECT_FALSE(lines.contains("d1/d2/d3/d4/d5/d6/d7/d8/d9/")) << "the folder nine levels down is not";
  // Eight folders with one file each make 16 lines; f9 and f10 lie too deep.
  EXPECT_EQ(lines.size(), 16) << lines.join(", ").toStdString();
}

TEST_F(WorkspaceScanTest, StopsAtTheEntryLimitKeepingWhatWasMade) {
  // The leading 0 sorts this folder first. Its 21 files would use up the limit of 6 if they were
  // counted.
  touch(at("0 recording/session.json"), "{}");
  for (int i = 0; i < 20; ++i) touch(at(QStringLiteral("0 recording/chunk%1.txt").arg(i)));
  for (const char* path : {"A/a1.txt", "A/a2.txt", "A/a3.txt", "B/b1.txt", "z.txt"}) touch(at(path));

  // Visited: the recording (its contents not), A, three files, B; B's own entries come too late.
  const auto scanned = WorkspaceScanner::scan(root(), WorkspaceScanner::defaultMaxDepth, 6);
  ASSERT_TRUE(scanned);
  // B is the sixth entry, but with no children read it is dropped like any empty folder, and z.txt
  // is never reached.
  EXPECT_EQ(outline(*scanned), (QStringList{"0 recording~", "A/", "A/a1.txt", "A/a2.txt", "A/a3.txt"}));
}

TEST_F(WorkspaceScanTest, ListsAtMostFiveThousandEntries) {
  ASSERT_TRUE(QDir().mkpath(root()));
  for (int i = 0; i < 5003; ++i) touch(at(QStringLiteral("n%1.txt").arg(i)));
  const auto scanned = WorkspaceScanner::scan(root());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->size(), 5000);
  // Names run from n0 to n5002. In plain text order n999 would come after n5000, so this also pins
  // the numeric sort.
  EXPECT_EQ(scanned->last().name, "n4999.txt") << "numeric order: the last three are the ones left out";
}

TEST_F(WorkspaceScanTest, DoesNotFollowALinkToAFolder) {
  touch(at("sub/doc.pdf"));
  // The link points back at the root from inside it, so following it would go round in a cycle.
  ASSERT_TRUE(QFile::link(root(), at("sub/loop")));
  ASSERT_TRUE(QFile::link(at("sub/doc.pdf"), at("linked.pdf")));
  const auto scanned = WorkspaceScanner::scan(root());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(outline(*scanned), (QStringList{"sub/", "sub/doc.pdf", "linked.pdf"}))
      << "a link to a file is listed like the file";
}

TEST_F(WorkspaceScanTest, AMissingFolderFailsTheScan) {
  const auto scanned = WorkspaceScanner::scan(at("gone"));
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error().message, "The folder “gone” doesn’t exist.");
}

TEST_F(WorkspaceScanTest, RelativePathsAreBelowTheRootOrTheBareName) {
  // A trailing slash on the base and dot segments in the entry make no difference; an entry
  // outside the base gives its file name alone.
  const QList<std::tuple<QString, QString, QString>> cases = {
      {"/w/a/b.pdf", "/w", "a/b.pdf"},
      {"/w/a/b.pdf", "/w/", "a/b.pdf"},
      {"/w/./a/../a/b.pdf", "/w", "a/b.pdf"},
      {"/elsewhere/b.pdf", "/w", "b.pdf"},
  };
  for (const auto& [entry, base, expected] : cases) {
    EXPECT_EQ(WorkspaceScanner::relativePath(entry, base), expected) << entry.toStdString();
  }
}

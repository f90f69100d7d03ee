/*
 * Checks the folder walks beneath the omnibar's file searches on trees of real files: a recursive
 * find by pattern, a listing of one folder, and a scan that merges the finds of several folders.
 * Folders are read through an opener that a test can replace, to refuse one or to count them, and
 * a stop token can end a walk early. Many tests look at limit and order together, because a
 * limited walk must keep the first files by name, not those the file system happens to list first.
 */
#include "commands/CommandRouter.h"
#include "omnibar/OmnibarFolderScan.h"
#include "omnibar/OmnibarTree.h"

#include <QCollator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Takes the root off the paths, so the expected lists hold wherever the tree was created.
QStringList relativeTo(const OmnibarTree& tree, const QStringList& paths) {
  QStringList relative;
  for (const QString& path : paths) relative.append(QDir(tree.root()).relativeFilePath(path));
  return relative;
}

}  // namespace

TEST(OmnibarFolderScan, AMissingFolderGivesNothing) {
  const QString missing = OmnibarTree().path("gone");
  EXPECT_TRUE(OmnibarFolderScan::findFiles(missing, "*", 10).isEmpty());
  EXPECT_TRUE(OmnibarFolderScan::listFolder(missing, "", 10).isEmpty());
  EXPECT_TRUE(OmnibarFolderScan::scanFolders({missing}, "a", 10, 10).isEmpty());
}

TEST(OmnibarFolderScan, TheLimitKeepsThatManyMatchesSortedByPathIgnoringCase) {
  OmnibarTree tree;
  // 2000 matches spread over seven folders, part0 to part6, so the limit of 500 has to cut across
  // folders.
  for (int i = 0; i < 2000; ++i) tree.file(QStringLiteral("part%1/notes-%2.md").arg(i % 7).arg(i, 4, 10, QChar(u'0')));
  tree.file("part0/skipped.txt");

  const QStringList found = OmnibarFolderScan::findFiles(tree.root(), "notes-*.md", 500);
  ASSERT_EQ(found.size(), 500);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  EXPECT_TRUE(std::is_sorted(found.cbegin(), found.cend(),
                             [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; }));
  EXPECT_EQ(QSet<QString>(found.cbegin(), found.cend()).size(), 500);
  for (const QString& path : found) EXPECT_TRUE(path.endsWith(".md") && QFileInfo::exists(path));

  OmnibarTree mixed;
  mixed.file("b/Beta.pdf");
  mixed.file("a/alpha.pdf");
  mixed.file("C.pdf");
  // Plain character order would put the capital C first; with case ignored the order is a, b, C.
  EXPECT_EQ(relativeTo(mixed, OmnibarFolderScan::findFiles(mixed.root(), "*.pdf", 10)),
            QStringList({"a/alpha.pdf", "b/Beta.pdf", "C.pdf"}));
}

TEST(OmnibarFolderScan, SkippedHiddenAndLinkedEntriesAreNeverFound) {
  OmnibarTree tree;
  for (const char* skipped :
       {".git", ".build", "node_modules", "DerivedData", ".venv", "venv", "__pycache__", ".cache", ".hidden"}) {
    tree.file(QString(skipped) + "/deep/inside.pdf");
  }
  // The skipped names are compared exactly: other capitals are ordinary folders.
  tree.file("Node_Modules/kept-1.pdf");
  tree.file("derivedData/kept-2.pdf");
  tree.file("VENV/sub/kept-3.pdf");
  tree.file(".secret.pdf");
  // The link is not reported even though its target is an ordinary file, which is found once under
  // its own path.
  tree.link(tree.path("Node_Modules/kept-1.pdf"), "linked.pdf");
  tree.link(tree.root(), "VENV/loop");  // a link back to the root never ends the walk

  // The pattern matches any name, so whatever is missing was left out for being skipped, hidden or
  // a link.
  EXPECT_EQ(relativeTo(tree, OmnibarFolderScan::findFiles(tree.root(), "*", 100)),
            QStringList({"derivedData/kept-2.pdf", "Node_Modules/kept-1.pdf", "VENV/sub/kept-3.pdf"}));
}

TEST(OmnibarFolderScan, PatternsMatchWholeNamesWithCaseIgnoredOnBothSides) {
  OmnibarTree tree;
  for (const char* name : {"report-1.pdf", "Report-2.Pdf", "REPORT.PDF", "report.pdf.txt", "ab.md", "abc.md", "a.md"}) {
    tree.file(name);
  }
  const auto found = [&](const QString& pattern) {
    return relativeTo(tree, OmnibarFolderScan::findFiles(tree.root(), pattern, 100));
  };
  QStringList reports = found("REPORT*.PDF");
  // Sorted again by plain character codes, capitals first, so this check does not depend on how
  // the walk's own order ranks "-" and ".".
  reports.sort();
  EXPECT_EQ(reports, QStringList({"REPORT.PDF", "Report-2.Pdf", "report-1.pdf"}));
  EXPECT_EQ(found("a?.md"), QStringList({"ab.md"})) << "\"?\" stands for exactly one character";
  EXPECT_EQ(found("report.pdf"), QStringList({"REPORT.PDF"})) << "no wildcard: the identical name only";
  // Read as a regular expression, the brackets would form a group and REPORT.PDF would match.
  EXPECT_EQ(found("(report).pdf"), QStringList()) << "other characters stand for themselves";
  EXPECT_TRUE(CommandRouter::wildcardMatches("*.pdf", "a+b[1].pdf"));
}

TEST(OmnibarFolderScan, AFolderThatCannotBeOpenedIsPassedOverAndTheWalkGoesOn) {
  OmnibarTree tree;
  tree.file("a-first/one.pdf");
  tree.file("locked/inside.pdf");
  tree.file("locked/deeper/more.pdf");
  tree.file("z-last/two.pdf");
  const OmnibarFolderScan::FolderOpener real = OmnibarFolderScan::fileSystemOpener();
  // Root may read every folder, so the refusal comes from the opener the walk is given.
  for (const std::errc refusal : {std::errc::permission_denied, std::errc::io_error}) {
    const OmnibarFolderScan::FolderOpener refusing = [&](const std::filesystem::path& folder, std::error_code& error) {
      if (folder.filename() == "locked") {
        error = std::make_error_code(refusal);
        // An empty iterator together with an error is how an opener refuses a folder. The walk
        // must go on to z-last, and locked/deeper is lost with its parent.
        return std::filesystem::directory_iterator();
      }
      return real(folder, error);
    };
    EXPECT_EQ(relativeTo(tree, OmnibarFolderScan::findFiles(tree.root(), "*.pdf", 100, {}, refusing)),
              QStringList({"a-first/one.pdf", "z-last/two.pdf"}))
        << std::make_error_code(refusal).message();
    // Refused as the starting folder, it gives an empty list instead of a failure.
    EXPECT_TRUE(OmnibarFolderScan::listFolder(tree.path("locked"), "", 10, {}, refusing).isEmpty());
  }
}

TEST(OmnibarFolderScan, AStoppedWalkEndsWithWhatItHasFound) {
  OmnibarTree tree;
  for (int i = 0; i < 50; ++i) tree.file(QStringLiteral("f%1/x.pdf").arg(i));
  std::stop_source stop;
  int opened = 0;
  const OmnibarFolderScan::FolderOpener real = OmnibarFolderScan::fileSystemOpener();
  const OmnibarFolderScan::FolderOpener counting = [&](const std::filesystem::path& folder, std::error_code& error) {
    // The root is the first opening, so the stop comes as the third subfolder is opened. The two
    // before it gave a file each, and the third may or may not add its own, hence at most 3 finds
    // and no fifth opening.
    if (++opened == 4) stop.request_stop();
    return real(folder, error);
  };
  const QStringList found = OmnibarFolderScan::findFiles(tree.root(), "*.pdf", 100, stop.get_token(), counting);
  EXPECT_EQ(opened, 4);
  EXPECT_LE(found.size(), 3);
}

TEST(OmnibarFolderScan, AMultiFolderScanListsEachOpenableFileOnceUnderTheFirstFolderThatReachedIt) {
  OmnibarTree tree;
  tree.file("lib/papers/graph-theory.pdf");
  tree.file("lib/papers/graph.bin");  // not a document
  tree.file("lib/Graphs.md");
  tree.file("other/graph.py");
  // The second folder lies inside the first, so graph-theory.pdf can be reached through both.
  const QStringList folders = {tree.path("lib"), tree.path("lib/papers"), tree.path("other")};

  // The two numbers limit the hits of one folder and of the whole scan, in that order. Below, a
  // total of 2 cuts the three hits.
  const QList<OmnibarFolderScan::ScanHit> hits = OmnibarFolderScan::scanFolders(folders, "GRAPH", 10, 10);
  QStringList seen;
  for (const auto& hit : hits)
    seen.append(QDir(tree.root()).relativeFilePath(hit.file) + " in " + QFileInfo(hit.folder).fileName());
  EXPECT_EQ(seen,
            QStringList({"lib/Graphs.md in lib", "lib/papers/graph-theory.pdf in lib", "other/graph.py in other"}));

  EXPECT_EQ(OmnibarFolderScan::scanFolders(folders, "graph", 10, 2).size(), 2);
  // One asked of each folder, the first of its walk by name whatever order the file system lists
  // it in: lib's own Graphs.md before its papers folder, and papers' first match is a document.
  seen.clear();
  // With one hit allowed, lib stops at Graphs.md and does not reach graph-theory.pdf, so the file
  // is now credited to papers.
  for (const auto& hit : OmnibarFolderScan::scanFolders(folders, "graph", 1, 10))
    seen.append(QDir(tree.root()).relativeFilePath(hit.file) + " in " + QFileInfo(hit.folder).fileName());
  EXPECT_EQ(seen,
            QStringList({"lib/Graphs.md in lib", "lib/papers/graph-theory.pdf in papers", "other/graph.py in other"}));
}

TEST(OmnibarFolderScan, ALimitedWalkKeepsTheFirstFilesByNameWhateverOrderTheFolderIsListedIn) {
  OmnibarTree tree;
  for (const char* name : {"m.md", "b.md", "z.md", "a.md", "k/x.md", "c.md"}) tree.file(name);
  const OmnibarFolderScan::FolderOpener real = OmnibarFolderScan::fileSystemOpener();
  // Created in another order than their names, and listed however the file system likes: the
  // limit still keeps the first names, a folder's files and folders taken together by name.
  EXPECT_EQ(relativeTo(tree, OmnibarFolderScan::findFiles(tree.root(), "*.md", 3, {}, real)),
            QStringList({"a.md", "b.md", "c.md"}));
  // Five places take a, b, c, then the file inside k, then m.md; z.md is the one left out. With
  // three places the walk ends before k.
  EXPECT_EQ(relativeTo(tree, OmnibarFolderScan::findFiles(tree.root(), "*.md", 5)),
            QStringList({"a.md", "b.md", "c.md", "k/x.md", "m.md"}));
}

TEST(OmnibarFolderScan, AListingGivesFoldersThenOpenableFilesByNameWithoutHiddenNamesOrLinks) {
  OmnibarTree tree;
  tree.folder("zeta");
  tree.folder("Alpha");
  tree.folder(".config");
  tree.file("b-notes.md");
  tree.file("A-paper.pdf");
  tree.file("archive.zip");
  tree.file(".hidden.md");
  tree.link(tree.path("Alpha"), "alpha-link");
  const auto listed = [&](const QString& name, int limit = 10) {
    QStringList names;
    for (const auto& entry : OmnibarFolderScan::listFolder(tree.root(), name, limit)) {
      names.append(QFileInfo(entry.path).fileName() + (entry.isFolder ? "/" : ""));
    }
    return names;
  };
  EXPECT_EQ(listed(""), QStringList({"Alpha/", "zeta/", "A-paper.pdf", "b-notes.md"}));
  // The limit counts folders and files together: two folders leave room for one file.
  EXPECT_EQ(listed("", 3), QStringList({"Alpha/", "zeta/", "A-paper.pdf"}));
  // zeta is here because it contains an a. archive.zip contains one too but is not openable.
  EXPECT_EQ(listed("A"), QStringList({"Alpha/", "zeta/", "A-paper.pdf"})) << "containment, ignoring case";
  // With a wildcard the whole name has to match, and folders are held to it as well, so none is
  // listed here.
  EXPECT_EQ(listed("*.PDF"), QStringList({"A-paper.pdf"}));
  EXPECT_EQ(listed("?eta"), QStringList({"zeta/"}));
}

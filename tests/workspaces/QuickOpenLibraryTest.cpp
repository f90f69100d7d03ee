#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace QuickOpenLibrary {

namespace {
// Files made for one test under a temporary folder, with chosen modification times.
class LibraryTree {
 public:
  LibraryTree() { EXPECT_TRUE(dir_.isValid()); }

  QString path(const QString& relative = {}) const {
    return relative.isEmpty() ? QDir::cleanPath(dir_.path()) : QDir::cleanPath(dir_.filePath(relative));
  }
  QUrl url(const QString& relative = {}) const { return QUrl::fromLocalFile(path(relative)); }

  QString file(const QString& relative, std::optional<QDateTime> modified = std::nullopt) {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Flushed first: a write at close would stamp the file again.
    file.flush();
    if (modified) {
      EXPECT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
    }
    return full;
  }
  void folder(const QString& relative) { QDir().mkpath(path(relative)); }
  void link(const QString& target, const QString& relative) {
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), path(relative).toLocal8Bit().constData()), 0);
  }

 private:
  QTemporaryDir dir_;
};

QStringList targets(const QList<QuickOpenDocument>& documents) {
  QStringList result;
  for (const auto& document : documents) result << document.target;
  return result;
}
QStringList titles(const QList<QuickOpenDocument>& documents) {
  QStringList result;
  for (const auto& document : documents) result << document.displayTitle;
  return result;
}

QDateTime day(int n) { return QDateTime(QDate(2026, 3, n), QTime(12, 0), Qt::UTC); }

QuickOpenDocument record(const QString& target, const QString& title, std::optional<QDateTime> modified = {}) {
  return {target, title, modified};
}
}  // namespace

TEST(QuickOpenScan, ListsAcceptedRegularFilesOnlyAndNeverEntersHiddenFoldersOrLinks) {
  LibraryTree tree;
  const QString notes = tree.file(QStringLiteral("Notes.MD"), day(5));
  const QString deep = tree.file(QStringLiteral("papers/2024/notes.final.md"), day(4));
  const QString code = tree.file(QStringLiteral("src/main.rs"), day(3));
  tree.file(QStringLiteral(".hidden.pdf"), day(6));
  tree.file(QStringLiteral(".cache/inside.pdf"), day(6));
  tree.file(QStringLiteral("archive.tar.gz"), day(6));
  tree.file(QStringLiteral("picture.png"), day(6));
  tree.folder(QStringLiteral("Book.pdf"));
  tree.link(notes, QStringLiteral("x.pdf"));
  // A linked folder that leads back to the root: never followed, so the walk ends.
  tree.link(tree.path(), QStringLiteral("papers/loop"));

  const QList<QuickOpenDocument> found = scanFolder(tree.url());
  EXPECT_EQ(targets(found), QStringList({notes, deep, code}));
  EXPECT_EQ(titles(found), QStringList({"Notes", "notes.final", "main"}));
  ASSERT_FALSE(found.isEmpty());
  EXPECT_EQ(found[0].modifiedAt, day(5));
  EXPECT_EQ(badgeText(found[0]), "MD");

  EXPECT_TRUE(scanFolder(tree.url(QStringLiteral("missing"))).isEmpty());
}

TEST(QuickOpenScan, OneFolderGivesAtMostFiveThousandSortedNewestFirst) {
  LibraryTree tree;
  for (int i = 0; i < 6000; ++i) tree.file(QStringLiteral("f%1.txt").arg(i), day(1).addSecs(i));
  const QList<QuickOpenDocument> found = scanFolder(tree.url());
  ASSERT_EQ(found.size(), folderDocumentLimit);
  EXPECT_TRUE(std::is_sorted(found.cbegin(), found.cend(),
                             [](const auto& a, const auto& b) { return *a.modifiedAt > *b.modifiedAt; }));
  const QStringList paths = targets(found);
  EXPECT_EQ(QSet<QString>(paths.cbegin(), paths.cend()).size(), folderDocumentLimit);
}

TEST(QuickOpenScan, EqualDatesSortByTitleWithoutCaseAndFolderOrderHoldsAcrossFolders) {
  LibraryTree tree;
  const QString beta = tree.file(QStringLiteral("one/Beta.pdf"), day(2));
  const QString alpha = tree.file(QStringLiteral("one/alpha.pdf"), day(2));
  const QString newest = tree.file(QStringLiteral("one/Zed.pdf"), day(9));
  const QString other = tree.file(QStringLiteral("two/aardvark.pdf"), day(2));
  EXPECT_EQ(targets(scanFolder(tree.url(QStringLiteral("one")))), QStringList({newest, alpha, beta}));
  // The second folder's file of the same date stays behind the first folder's, title aside.
  EXPECT_EQ(targets(scanLibraryFolders({tree.url(QStringLiteral("one")), tree.url(QStringLiteral("two"))})),
            QStringList({newest, alpha, beta, other}));
}

TEST(QuickOpenScan, AFileUnderTwoConfiguredFoldersIsListedOnceAtItsFirstPlace) {
  LibraryTree tree;
  const QString shared = tree.file(QStringLiteral("papers/ml/shared.pdf"), day(3));
  const QString top = tree.file(QStringLiteral("papers/top.pdf"), day(3));
  const QList<QuickOpenDocument> found =
      scanLibraryFolders({tree.url(QStringLiteral("papers/ml")), tree.url(QStringLiteral("papers"))});
  EXPECT_EQ(targets(found), QStringList({shared, top}));
}

TEST(QuickOpenScan, JoiningKeepsFolderOrderForEqualDatesAndPutsUndatedLast) {
  const QList<QuickOpenDocument> joined = joinFolderResults({
      {record("/a/undated-1", "u1"), record("/a/old", "old", day(1))},
      {record("/b/undated-2", "u2"), record("/a/old", "dup", day(9)), record("/b/new", "new", day(5)),
       record("/b/old", "old too", day(1))},
  });
  EXPECT_EQ(targets(joined), QStringList({"/b/new", "/a/old", "/b/old", "/a/undated-1", "/b/undated-2"}));
}

TEST(QuickOpenScan, SummaryCountsDocumentsAndFoldersOrNamesTheMissingOnes) {
  LibraryTree tree;
  tree.folder(QStringLiteral("one"));
  tree.folder(QStringLiteral("two"));
  const struct {
    QList<QUrl> folders;
    qsizetype count;
    QString expected;
  } cases[] = {
      {{tree.url(QStringLiteral("one"))}, 1, "1 documents indexed across 1 folder"},
      {{tree.url(QStringLiteral("one")), tree.url(QStringLiteral("two"))}, 12, "12 documents indexed across 2 folders"},
      // One missing folder of two still counts.
      {{tree.url(QStringLiteral("one")), tree.url(QStringLiteral("gone"))}, 0, "0 documents indexed across 2 folders"},
      {{QUrl::fromLocalFile(TestEnvironment::home() + "/papers"), tree.url(QStringLiteral("gone"))},
       0,
       "Library folders not found: ~/papers, " + tree.path(QStringLiteral("gone"))},
  };
  for (const auto& c : cases) EXPECT_EQ(scanSummary(c.folders, c.count), c.expected);
}

TEST(QuickOpenScopes, RawValuesAreTheSegmentLabelsAndParseExactly) {
  QStringList raw;
  for (QuickOpenScope scope : QuickOpenScopes::allCases) raw << QuickOpenScopes::rawValue(scope);
  EXPECT_EQ(raw, QStringList({"All", "Library", "Recent"}));
  EXPECT_EQ(QuickOpenScopes::fromRaw(QStringLiteral("Library")), QuickOpenScope::library);
  for (const char* text : {"all", "RECENT", " All", ""}) EXPECT_EQ(QuickOpenScopes::fromRaw(text), std::nullopt);
}

TEST(QuickOpenFilter, ScopesJoinRecentFirstAndEveryTokenMustMatchTitleOrTarget) {
  const QList<QuickOpenDocument> recent = {record("/lib/papers/ML Intro.pdf", "ML Intro"),
                                           record("https://example.org/post", "A Post")};
  const QList<QuickOpenDocument> library = {record("/lib/papers/Intro.pdf", "Intro", day(2)),
                                            record("/lib/papers/ML Intro.pdf", "ML Intro", day(1))};
  EXPECT_EQ(targets(filteredDocuments(QuickOpenScope::all, {}, recent, library)),
            QStringList({"/lib/papers/ML Intro.pdf", "https://example.org/post", "/lib/papers/Intro.pdf"}));
  EXPECT_EQ(filteredDocuments(QuickOpenScope::library, " \t ", recent, library), library);
  EXPECT_EQ(filteredDocuments(QuickOpenScope::recent, {}, recent, library), recent);

  const struct {
    QuickOpenScope scope;
    QString query;
    QStringList expected;
  } cases[] = {
      {QuickOpenScope::library, "ml pap", {"/lib/papers/ML Intro.pdf"}},
      {QuickOpenScope::library, "PAP  ml", {"/lib/papers/ML Intro.pdf"}},
      {QuickOpenScope::library, "intro", {"/lib/papers/Intro.pdf", "/lib/papers/ML Intro.pdf"}},
      {QuickOpenScope::all, "example post", {"https://example.org/post"}},
      {QuickOpenScope::all, "ml nothing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targets(filteredDocuments(c.scope, c.query, recent, library)), c.expected) << c.query.toStdString();
  }
}

TEST(QuickOpenFilter, AFileWhoseNameTheWordsGiveExactlyComesFirst) {
  const QList<QuickOpenDocument> library = {
      record("/doc/liboctave.pdf", "liboctave", day(4)), record("/doc/octave/octave.html", "octave", day(3)),
      record("/doc/octave.pdf", "GNU Octave Manual", day(2)), record("/doc/octave notes.md", "Notes", day(1))};
  const struct {
    QString query;
    QStringList expected;
  } cases[] = {
      {"octave pdf", {"/doc/octave.pdf", "/doc/liboctave.pdf"}},
      {"pdf octave", {"/doc/octave.pdf", "/doc/liboctave.pdf"}},
      {"Octave.PDF", {"/doc/octave.pdf", "/doc/liboctave.pdf"}},
      {"octave", {"/doc/octave/octave.html", "/doc/octave.pdf", "/doc/liboctave.pdf", "/doc/octave notes.md"}},
      {"octave notes", {"/doc/octave notes.md"}},
      // No exact name: the newest-first order of the scope stands.
      {"octa", {"/doc/liboctave.pdf", "/doc/octave/octave.html", "/doc/octave.pdf", "/doc/octave notes.md"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targets(filteredDocuments(QuickOpenScope::library, c.query, {}, library)), c.expected)
        << c.query.toStdString();
  }
}

TEST(QuickOpenRows, BadgeAndLocationForWebAddressesAndPaths) {
  const QString home = TestEnvironment::home();
  const struct {
    QString target, badge, location;
  } cases[] = {
      {"https://example.org/a.pdf", "WEB", "https://example.org/a.pdf"},
      {"HTTP://Example.org", "WEB", "HTTP://Example.org"},
      {home + "/papers/deep.learning.Pdf", "PDF", "~/papers/deep.learning.Pdf"},
      {"/srv/notes/README", "", "/srv/notes/README"},
      {"/srv/archive.tar.gz", "GZ", "/srv/archive.tar.gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(badgeText(record(c.target, "t")), c.badge) << c.target.toStdString();
    EXPECT_EQ(locationText(record(c.target, "t")), c.location) << c.target.toStdString();
  }
}

TEST(QuickOpenRows, DisplayPathAbbreviatesOnlyTheHomeFolderAndWhatIsUnderIt) {
  QTemporaryDir root;
  const QString home = QDir::cleanPath(root.filePath(QStringLiteral("reader")));
  ScopedEnvironment environment;
  environment.set(QStringLiteral("HOME"), home);
  EXPECT_EQ(displayPath(QUrl::fromLocalFile(home)), "~");
  EXPECT_EQ(displayPath(QUrl::fromLocalFile(home + "/")), "~");
  EXPECT_EQ(displayPath(QUrl::fromLocalFile(home + "/papers/x.pdf")), "~/papers/x.pdf");
  EXPECT_EQ(displayPath(QUrl::fromLocalFile(home + "/papers/../x.pdf")), "~/x.pdf");
  EXPECT_EQ(displayPath(QUrl::fromLocalFile(home + "s/x.pdf")), home + "s/x.pdf");
}

TEST(QuickOpenRecentPages, DuplicatesAreDroppedButStillMoveTheOffset) {
  QList<LibraryItem> page;
  for (int i = 0; i < recentPageSize; ++i)
    page << LibraryItem::make(QString::number(i), QStringLiteral("/d/%1").arg(i));
  QList<QuickOpenDocument> loaded;
  RecentPageOutcome outcome = appendRecentPage(loaded, page);
  EXPECT_EQ(loaded.size(), 40);
  EXPECT_EQ(outcome.advance, 40);
  EXPECT_TRUE(outcome.hasMore);
  EXPECT_EQ(loaded[3], record("/d/3", "3"));

  // The same forty again: nothing new, yet the offset moves past them and paging goes on.
  outcome = appendRecentPage(loaded, page);
  EXPECT_EQ(loaded.size(), 40);
  EXPECT_EQ(outcome.advance, 40);
  EXPECT_TRUE(outcome.hasMore);

  // A short page ends the paging; a repeat inside it appears once.
  QList<LibraryItem> last = page.mid(0, 39);
  last[0] = LibraryItem::make(QStringLiteral("new"), QStringLiteral("/d/new"));
  last[1] = LibraryItem::make(QStringLiteral("new again"), QStringLiteral("/d/new"));
  outcome = appendRecentPage(loaded, last);
  EXPECT_EQ(targets(loaded.mid(40)), QStringList({"/d/new"}));
  EXPECT_EQ(outcome.advance, 39);
  EXPECT_FALSE(outcome.hasMore);
}

}  // namespace QuickOpenLibrary

/*
 * Takes the omnibar's file searches from typed text to shown rows and opened targets. A search
 * goes through a pause on the manual clock, a walk on the global thread pool and a delivery on the
 * main event loop, and `settle` pushes it through these in that order. Between the steps a test
 * can read the interim rows, change the text, or hold the walk on a future to decide which side of
 * a race comes first. The folder opener given to the model records what the walks open, under a
 * mutex because it runs on workers.
 */
#include "commands/CommandRouter.h"
#include "omnibar/OmnibarModel.h"
#include "omnibar/OmnibarTree.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

// The file searches as typing drives them: each keystroke cancels the running search and starts
// the text's own flow, as the omnibar's refresh does; the pauses pass on the manual clock and the
// walks run on real workers.
class OmnibarFilesFlowTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // The launch folder lies inside the home folder, so one file can be reached as `~/launch/...`,
    // as `./...` and by its full path.
    environment.set("HOME", home.root());
    environment.set("TARNWICK_LAUNCH_CWD", launch.root());
    OmnibarRuntime runtime;
    runtime.commandText = [this] { return text; };
    runtime.libraryFolders = [this] { return library; };
    runtime.workspaceRoot = [this] { return workspace; };
    runtime.currentDocumentSource = [this] { return documentSource; };
    runtime.openTarget = [this](const QString& target) { targets.append(target); };
    model = std::make_unique<OmnibarModel>(runtime);
    model->setFolderOpener([this](const std::filesystem::path& folder, std::error_code& error) {
      {
        const QMutexLocker lock(&openedMutex);
        // Once set, the flag stays set, so a single walk on the main thread is still known in
        // `TearDown`.
        openedOnMainThread = openedOnMainThread || QThread::currentThread() == qApp->thread();
        opened.append(QString::fromStdString(folder.string()));
      }
      // The wait stands outside the locked block. A held walk that kept the mutex would block a
      // test reading `opened`, and that test is the one that has to release the walk.
      if (holdWalks) holdWalks->wait();
      return std::filesystem::directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied,
                                                 error);
    });
  }
  void TearDown() override {
    // Workers use the opener, and through it this fixture's fields. The pool is drained first so
    // that the flag can be read without the lock and no walk outlives the members it writes to.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(openedOnMainThread) << "a folder walk ran on the main thread";
    model.reset();
    ManualClockTest::TearDown();
  }

  void type(const QString& typed) {
    // The text changes before the refresh, because the model reads it back through `commandText`
    // when an answer lands.
    text = typed;
    model->cancelOpenSearch();
    model->refreshOpenResults(typed);
  }
  // Lets the pause pass, the walk end and its answer land (or be dropped).
  void settle(double seconds = 0.3) {
    advance(seconds);
    // Waiting for the pool ends the walk, but its answer is delivered on the main thread and shows
    // once the events are processed. Without the clock moved first there would be no walk to wait
    // for.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  QStringList ids() const {
    QStringList ids;
    for (const OmnibarResult& row : model->results()) ids.append(row.id);
    return ids;
  }
  QStringList titles() const {
    QStringList titles;
    for (const OmnibarResult& row : model->results()) titles.append(row.title);
    return titles;
  }
  const OmnibarResult& row(int index) const { return model->results().at(index); }
  static QUrl folderUrl(const QString& path) { return QUrl::fromLocalFile(path); }

  ScopedEnvironment environment;
  OmnibarTree home;
  // Built from `home`, so it has to stay declared after it.
  OmnibarTree launch{home.path("launch")};
  QString text;
  QList<QUrl> library;
  std::optional<QUrl> workspace;
  QString documentSource;
  std::unique_ptr<OmnibarModel> model;
  // Guards `opened` and `openedOnMainThread`, which the workers write.
  QMutex openedMutex;
  QStringList opened;
  // What choosing a row opened.
  QStringList targets;
  bool openedOnMainThread = false;
  // While set, each folder opening waits on it; once the promise is fulfilled, later waits return
  // at once, so it need not be cleared for the next walk to run. Unset, walks run freely.
  std::optional<std::shared_future<void>> holdWalks;
};

TEST_F(OmnibarFilesFlowTest, OpenAloneListsTheLaunchFolderWithFoldersFirstAfterItsPause) {
  launch.folder("papers");
  launch.file("b-notes.md");
  launch.file("a-paper.pdf");
  launch.file("archive.zip");

  // The clock moves 0.05 s twice: nothing may show after the first step and the listing must be
  // there after the second, so the pause ends between 0.05 and 0.1 s. The zip is missing from the
  // rows because it is not an openable document.
  type(":open");
  advance(0.05);
  EXPECT_TRUE(model->results().isEmpty()) << "nothing is listed before the pause has passed";
  settle(0.05);
  EXPECT_EQ(titles(), QStringList({"papers/", "a-paper.pdf", "b-notes.md"}));
  EXPECT_EQ(row(0).id, "open-path:" + launch.path("papers"));
  EXPECT_EQ(row(0).detail, "Browse folder · launch");
  EXPECT_EQ(row(0).badge, "TAB · FOLDER");
  EXPECT_EQ(row(1).detail, "Open PDF file · launch");
  EXPECT_EQ(row(1).badge, "TAB · FILE");
  const auto* folder = row(0).as<OmnibarResult::Parameter>();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->item.insertionText, "papers/");
  EXPECT_TRUE(folder->item.replacesCurrentToken);
  EXPECT_FALSE(model->openSearchTask());
}

TEST_F(OmnibarFilesFlowTest, ChoosingAFolderOfTheHomeListingTypesItsPathAndListsItNext) {
  home.file("Documents/thesis.pdf");
  home.folder("Music");

  type(":open ~/");
  settle();
  // The folder the text names comes first, as the workspace it can open.
  ASSERT_EQ(titles(), QStringList({"Open folder as workspace", "Documents/", "launch/", "Music/"}));
  ASSERT_TRUE(row(0).as<OmnibarResult::Target>());
  EXPECT_EQ(row(0).as<OmnibarResult::Target>()->target, home.root());
  QString command = text;
  int focusRequest = 0;
  // Choosing the folder row replaces the token `~/` by `~/Documents/` and keeps the tilde, so the
  // text stays as short as the user typed it. Typing that result must then list the folder.
  CommandRouter::apply(row(1).as<OmnibarResult::Parameter>()->item, command, focusRequest);
  EXPECT_EQ(command, ":open ~/Documents/");

  type(command);
  settle();
  EXPECT_EQ(titles(), QStringList({"Open folder as workspace", "thesis.pdf"}));
  EXPECT_EQ(row(1).as<OmnibarResult::Parameter>()->item.insertionText, "~/Documents/thesis.pdf");
}

// A path typed in full is the first row, before a sibling whose name contains it and sorts first;
// a folder typed with or without its slash offers itself as the workspace.
TEST_F(OmnibarFilesFlowTest, AnExactPathComesFirstAndAFolderOpensAsTheWorkspace) {
  launch.file("manual/liboctave.pdf");
  const QString manual = launch.file("manual/octave.pdf");
  launch.file("notes/backup-notes.md");
  const QString notes = launch.file("notes/notes.md");
  const QString folder = launch.folder("notes");
  const struct {
    QString typed;
    QString first;  // the first row's target
    QString title;
  } cases[] = {
      {":open " + manual, manual, "octave.pdf"},
      {":open ./notes/notes.md", notes, "notes.md"},
      {":open ~/launch/notes/notes.md", notes, "notes.md"},
      {":open " + folder + "/", folder, "Open folder as workspace"},
      {":open " + folder, folder, "Open folder as workspace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    type(c.typed);
    settle();
    ASSERT_FALSE(model->results().isEmpty());
    const auto* target = row(0).as<OmnibarResult::Target>();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->target, c.first);
    EXPECT_EQ(row(0).title, c.title);
    // Limited to files: a folder's first row is the offer to open it as the workspace, and this
    // check is about the exact file moving up instead of being repeated.
    if (QFileInfo(c.first).isFile()) {
      EXPECT_FALSE(ids().contains("open-path:" + c.first)) << "the exact file is not listed a second time";
    }
  }
  // Return opens the first row: the exact file, not the sibling listed before it.
  type(":open " + manual);
  settle();
  model->submit();
  EXPECT_EQ(targets, QStringList{manual});
}

// The listing keeps the rows of the text before until it lands: a Return before then waits for the
// listing of the text typed, without its pause, and runs its first row, never a row of the text before.
TEST_F(OmnibarFilesFlowTest, AReturnBeforeTheListingLandsRunsTheRowOfTheTextTyped) {
  const QString folder = launch.folder("notes");
  const QString notes = launch.file("notes/notes.md");
  launch.file("notes/ideas.md");
  type(":open " + folder + "/");
  settle();
  ASSERT_EQ(row(0).title, "Open folder as workspace");
  type(":open " + folder + "/notes.md");
  EXPECT_EQ(row(0).title, "Open folder as workspace") << "the rows of the text before, still on screen";
  // The rows on screen still belong to the folder, whose first row would open it as the workspace.
  // Nothing may run yet, so `targets` stays empty until the new listing arrives.
  model->submit();
  EXPECT_TRUE(targets.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !targets.isEmpty(); })) << "on no clock: the pause is skipped";
  EXPECT_EQ(targets, QStringList{notes});

  // A keystroke before the rows land takes the waiting Return with it.
  targets.clear();
  type(":open " + folder + "/");
  settle();
  type(":open " + folder + "/ideas");
  model->submit();
  // The shorter text still matches ideas.md, so an empty `targets` shows that the Return was
  // dropped, not that there was no row to run.
  type(":open " + folder + "/idea");
  settle();
  EXPECT_TRUE(targets.isEmpty());
}

TEST_F(OmnibarFilesFlowTest, ABareNameSearchesTheConfiguredFoldersEvenWhenTheLaunchFolderHoldsIt) {
  const OmnibarTree lib;
  lib.file("2024/Report-final.docx");
  lib.file("2024/report.bin");
  launch.file("report.pdf");
  // The first two entries differ by a slash and are one folder. That leaves the library, its 2024
  // subfolder and the launch folder: 3 in the status row.
  library = {folderUrl(lib.root()), folderUrl(lib.root() + "/"), folderUrl(lib.path("2024"))};

  type(":open report");
  // The status row is put up at once, before the pause has passed, so it can be checked without
  // `settle`.
  ASSERT_EQ(ids(), QStringList({"configured-searching"}));
  EXPECT_EQ(row(0).title, "Searching 3 folders…") << "the library twice counts once; the launch folder stands in";
  EXPECT_EQ(row(0).detail, "Openable documents matching report");
  EXPECT_TRUE(row(0).is<OmnibarResult::Invalid>());
  settle();
  // report.bin matches the name but is not openable. The docx is reachable from both library
  // folders and is credited to the first, which is why its detail line starts at the library's
  // root and not at 2024.
  EXPECT_EQ(ids(), QStringList({"configured-open:" + lib.path("2024/Report-final.docx"),
                                "configured-open:" + launch.path("report.pdf")}))
      << "a file reached through two library folders is listed once, under the first";
  EXPECT_EQ(row(0).title, "Report-final.docx");
  EXPECT_EQ(row(0).detail, QFileInfo(lib.root()).fileName() + "/2024/Report-final.docx");
  EXPECT_EQ(row(1).detail, "launch/report.pdf");
  EXPECT_EQ(row(1).badge, "FILE · ↵");
  EXPECT_EQ(row(1).as<OmnibarResult::Target>()->target, launch.path("report.pdf"));

  // An open workspace takes the launch folder's place.
  workspace = folderUrl(home.folder("workspace"));
  type(":open report");
  settle();
  EXPECT_EQ(ids(), QStringList({"configured-open:" + lib.path("2024/Report-final.docx")}));

  library = {folderUrl(home.path("no-such-library"))};
  type(":open nothing");
  settle();
  ASSERT_EQ(ids(), QStringList({"configured-no-matches"}));
  EXPECT_EQ(row(0).title, "No documents matched nothing");
  // The folders searched are named in order, the library before the workspace, even though the
  // library folder does not exist.
  EXPECT_EQ(row(0).detail, home.path("no-such-library") + " · " + home.path("workspace"));
  EXPECT_FALSE(row(0).badge);
}

TEST_F(OmnibarFilesFlowTest, TheFallbackFolderIsTheShownFilesFolderThenTheLaunchFolder) {
  // The file is not created in this test: its folder is worked out from the path alone. A web
  // address has no such folder, which brings in the launch folder.
  documentSource = home.path("Documents/thesis.pdf");
  EXPECT_EQ(model->fallbackSearchFolder(), home.path("Documents"));
  documentSource = "https://example.org/page";
  EXPECT_EQ(model->fallbackSearchFolder(), launch.root());
}

TEST_F(OmnibarFilesFlowTest, AWildcardNameIsABareQueryWhileAWildcardPathSearchesThatFolder) {
  launch.file("one.pdf");
  launch.file("deep/two.PDF");
  launch.file("three.md");

  type(":open *.pdf");
  EXPECT_EQ(ids(), QStringList({"configured-searching"}));

  // The leading `./` makes the difference: with a folder in the text the pattern is searched below
  // that folder, while the bare `*.pdf` above went to the configured folders.
  type(":open ./*.pdf");
  ASSERT_EQ(ids(), QStringList({"open-searching"}));
  EXPECT_EQ(row(0).title, "Searching launch…");
  EXPECT_EQ(row(0).detail, "Looking for *.pdf · type to refine or Esc to cancel");
  settle();
  // The search goes into subfolders and ignores case, so two.PDF is found; the rows are ordered by
  // path, which puts `deep/` before one.pdf.
  EXPECT_EQ(ids(), QStringList({"open-path:" + launch.path("deep/two.PDF"), "open-path:" + launch.path("one.pdf")}));
  EXPECT_EQ(row(0).detail, "~/launch/deep") << "the home folder is shown as ~";
  EXPECT_EQ(row(0).badge, "FILE · ↵");
  EXPECT_TRUE(row(0).is<OmnibarResult::Target>());

  type(":open ./*.epub");
  settle();
  ASSERT_EQ(ids(), QStringList({"open-no-matches"}));
  EXPECT_EQ(row(0).title, "No files matched *.epub");
  EXPECT_EQ(row(0).detail, launch.root());
}

TEST_F(OmnibarFilesFlowTest, AnAddressGivesOneRowWhateverItsQuotesAndCapitals) {
  for (const QString& typed : {QString(":open https://example.org/a"), QString(":open \"https://example.org/a\""),
                               QString(":open 'HTTPS://example.org/a'")}) {
    type(typed);
    // Read without `settle`, since the row must be there as soon as the text is typed. The three
    // spellings share one id: quotes are removed and the scheme's capitals lowered.
    ASSERT_EQ(ids(), QStringList({"open-url:https://example.org/a"})) << typed.toStdString();
    EXPECT_EQ(row(0).title, "Open webpage");
    EXPECT_EQ(row(0).icon, "globe");
    EXPECT_EQ(row(0).badge, "OPEN");
    EXPECT_EQ(row(0).as<OmnibarResult::Target>()->target, "https://example.org/a");
    EXPECT_FALSE(model->openSearchTask()) << "an address needs no search";
  }
  type(":open https://docs.google.com/spreadsheets/d/abc123/edit#gid=7");
  EXPECT_EQ(row(0).title, "Import Google Sheet");
  EXPECT_EQ(row(0).icon, "tablecells");

  // Without a host it is a path below the launch folder.
  type(":open https:///x");
  EXPECT_TRUE(model->openSearchTask()) << "a folder listing was started";
  settle();
  EXPECT_TRUE(model->results().isEmpty()) << "of a folder that does not exist";
}

TEST_F(OmnibarFilesFlowTest, AFolderQueryListsItsOpenableFilesRelativeToTheFolder) {
  home.file("papers/sub/graph-theory.pdf");
  home.file("papers/graph.bin");
  home.file("papers/Graphs.md");
  // The text splits into a folder and a query. The run of blanks between them and the one at the
  // end belong to neither, so the query is "graph".
  const auto query = OmnibarModel::folderQuery("~/papers  graph ");
  ASSERT_TRUE(query);
  text = "~/papers  graph ";
  // Started directly and not through `type`, so the text was set by hand above.
  model->startFolderQuerySearch(query->folder, query->query);
  ASSERT_EQ(ids(), QStringList({"folder-searching"}));
  EXPECT_EQ(row(0).title, "Searching papers…");
  EXPECT_EQ(row(0).detail, "Openable documents matching graph");
  settle();
  // Titles go without the suffix, and the order follows the path: Graphs.md in the folder itself
  // comes before sub/graph-theory.pdf. graph.bin is not openable.
  EXPECT_EQ(titles(), QStringList({"Graphs", "graph-theory"}));
  EXPECT_EQ(row(1).id, "folder-search:" + home.path("papers/sub/graph-theory.pdf"));
  EXPECT_EQ(row(1).detail, "sub/graph-theory.pdf");
  EXPECT_EQ(row(1).badge, "PDF · ↵");
  EXPECT_EQ(row(0).badge, "MD · ↵");

  // The text still names graph here, so the row that lands follows the query handed in.
  model->startFolderQuerySearch(home.path("papers"), "absent");
  settle();
  ASSERT_EQ(ids(), QStringList({"folder-no-matches"}));
  EXPECT_EQ(row(0).detail, home.path("papers"));
}

TEST_F(OmnibarFilesFlowTest, LibraryFindsGoAboveTheShownRowsReplacingThoseOfTheSameFile) {
  const OmnibarTree lib;
  // Seven finds for six library rows, so one find has no row of its own.
  for (int i = 1; i <= 7; ++i) lib.file(QStringLiteral("paper-%1.pdf").arg(i));
  library = {folderUrl(lib.root())};
  const auto target = [](const QString& id, const QString& path) {
    return OmnibarResult{id, "", "", "doc", std::nullopt, OmnibarResult::Target{path}};
  };
  // The first row repeats a find that will be shown, the second the find that will not, and the
  // third a file outside the library. The first two must go and the third must stay.
  QList<OmnibarResult> shown = {target("recent:" + lib.path("paper-1.pdf"), lib.path("paper-1.pdf")),
                                target("file:" + lib.path("paper-7.pdf"), lib.path("paper-7.pdf")),
                                target("recent:/elsewhere/other.pdf", "/elsewhere/other.pdf")};
  shown.append({"ask", "Ask Tarnwick", "paper", "sparkles", QString("ASK"), OmnibarResult::Ask{}});
  text = "paper";
  model->setResults(shown);
  model->startLibrarySearch("paper", shown);
  EXPECT_EQ(model->results().size(), 4) << "the shown rows stay while the library is searched";
  // The steps of 0.2 and 0.1 s place the end of this pause after 0.2 and no later than 0.3 s,
  // longer than the folder listing's.
  settle(0.2);
  EXPECT_EQ(model->results().size(), 4) << "still within the pause";
  settle(0.1);
  QStringList expected;
  for (int i = 1; i <= 6; ++i) expected.append("library-search:" + lib.path(QStringLiteral("paper-%1.pdf").arg(i)));
  // Six library rows, the outside file and the ask row make 8, which just fits.
  expected += QStringList({"recent:/elsewhere/other.pdf", "ask"});
  EXPECT_EQ(ids(), expected);
  EXPECT_EQ(row(0).title, "paper-1");
  EXPECT_EQ(row(0).badge, "LIBRARY · ↵");
  EXPECT_EQ(row(0).detail, QFileInfo(lib.root()).fileName() + "/paper-1.pdf");
  EXPECT_FALSE(ids().contains("file:" + lib.path("paper-7.pdf"))) << "found beyond the six rows, still replaced";

  // With more rows than room the ask row falls off the end.
  shown.insert(2, target("recent:/elsewhere/second.pdf", "/elsewhere/second.pdf"));
  model->setResults(shown);
  model->startLibrarySearch("paper", shown);
  settle();
  const QStringList merged = ids();
  EXPECT_EQ(merged.size(), 8);
  EXPECT_FALSE(merged.contains("ask"));
  EXPECT_EQ(QSet<QString>(merged.cbegin(), merged.cend()).size(), 8) << "ids stay distinct";
}

TEST_F(OmnibarFilesFlowTest, AnAnswerThatLandsAfterTheTextChangedIsDropped) {
  launch.file("report.pdf");
  launch.file("r.pdf");
  // The walk is held until the text has changed, so its answer always lands after the change.
  const auto answerAfterTheTextBecomes = [&](const QString& typed, const QString& changed) {
    std::promise<void> release;
    holdWalks = release.get_future().share();
    type(typed);
    advance(0.3);
    text = changed;  // typed while the walk ran, before the refresh had cancelled it
    release.set_value();
    // The pause has already passed, so no time is added: this lets the released walk end and its
    // answer arrive. The text was changed without a cancel, so the check made on arrival is what
    // has to drop the answer.
    settle(0);
    // Cleared after the pool has drained, since a worker may otherwise still be reading it.
    holdWalks.reset();
  };
  answerAfterTheTextBecomes(":open report", ":open repor");
  EXPECT_EQ(ids(), QStringList({"configured-searching"}));

  // The pattern search only asks that the text still opens something.
  answerAfterTheTextBecomes(":open ./r*.pdf", ":open ./r*");
  // The pattern in the text no longer equals the one searched for, yet both files are shown. In
  // the next case the text has lost its `:open`, and the status row stays.
  EXPECT_EQ(model->results().size(), 2);
  answerAfterTheTextBecomes(":open ./r*.pdf", "report");
  EXPECT_EQ(ids(), QStringList({"open-searching"}));
}

TEST_F(OmnibarFilesFlowTest, ANewerKeystrokeStopsTheRunningWalkWhoseAnswerNeverShows) {
  launch.file("one/alpha-1.pdf");
  launch.file("two/beta-2.pdf");
  std::promise<void> release;
  holdWalks = release.get_future().share();

  type(":open alpha");
  advance(0.3);
  // The walk must be inside its first folder before the next keystroke; cancelled during the
  // pause, it would have opened nothing and the count below would prove nothing.
  ASSERT_TRUE(waitUntil([&] {
    const QMutexLocker lock(&openedMutex);
    return !opened.isEmpty();
  })) << "the first walk started";
  // The clock does not move after this, so the new search is still in its pause and any folder
  // opened from here on would belong to the old walk.
  type(":open beta");
  release.set_value();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(ids(), QStringList({"configured-searching"}));
  EXPECT_EQ(row(0).detail, "Openable documents matching beta") << "the newest search's status row stays";
  {
    const QMutexLocker lock(&openedMutex);
    EXPECT_EQ(opened.size(), 1) << "the stopped walk opened no folder after its first";
  }

  settle();
  EXPECT_EQ(titles(), QStringList({"beta-2.pdf"}));
}

TEST_F(OmnibarFilesFlowTest, TheConfiguredFoldersGiveAHundredAndFiftyFilesEachAndThreeHundredInAll) {
  const OmnibarTree first, second, third;
  for (const OmnibarTree* tree : {&first, &second, &third}) {
    // Numbers are padded to three digits, paper-000 to paper-159, ten files more than one folder
    // may give.
    for (int i = 0; i < 160; ++i) tree->file(QStringLiteral("paper-%1.pdf").arg(i, 3, 10, QChar(u'0')));
  }
  library = {folderUrl(first.root()), folderUrl(second.root()), folderUrl(third.root())};
  // An empty workspace takes the launch folder's place, so the three library folders are the sole
  // source of rows.
  workspace = folderUrl(home.folder("empty-workspace"));
  type(":open paper");
  settle();
  const auto rowsUnder = [this](const OmnibarTree& tree) {
    return std::count_if(model->results().cbegin(), model->results().cend(), [&tree](const OmnibarResult& row) {
      // The slash after the root keeps a tree whose path merely begins the same from being
      // counted.
      return row.id.startsWith("configured-open:" + tree.root() + "/");
    });
  };
  EXPECT_EQ(model->results().size(), OmnibarModel::configuredHitLimit);
  EXPECT_EQ(rowsUnder(first), 150) << "at most 150 files of one folder";
  EXPECT_EQ(rowsUnder(second), 150);
  EXPECT_EQ(rowsUnder(third), 0) << "300 in all";
}

TEST_F(OmnibarFilesFlowTest, TheLibrarySearchTakesAHundredFilesOfEachFolderAndTwoHundredInAll) {
  // One matching file per subfolder: the walk opens a subfolder only while it still wants a file,
  // so the folders it opens count the files it took, whatever order the folders list in.
  const OmnibarTree first, second, third;
  const auto fill = [](const OmnibarTree& tree, const QString& name, int count) {
    for (int i = 1; i <= count; ++i) {
      const QString number = QStringLiteral("%1").arg(i, 3, 10, QChar(u'0'));
      tree.file("s" + number + "/paper-" + name + number + ".pdf");
    }
  };
  // The first folder holds 50 files too many, the second exactly its hundred, and the third a
  // single file that would be walked if a place were left: 100 + 100 fills the 200.
  fill(first, "a", 150);
  fill(second, "b", 100);
  fill(third, "c", 1);
  library = {folderUrl(first.root()), folderUrl(second.root()), folderUrl(third.root())};
  // A row for the last file of the second folder, by name: it gives way to its library row only if
  // every file of that folder counted towards the search.
  const QString lastOfSecond = second.path("s100/paper-b100.pdf");
  const QList<OmnibarResult> shown = {
      {"recent:" + lastOfSecond, "", "", "doc", std::nullopt, OmnibarResult::Target{lastOfSecond}},
      {"ask", "Ask Tarnwick", "paper", "sparkles", QString("ASK"), OmnibarResult::Ask{}}};
  text = "paper";
  model->setResults(shown);
  model->startLibrarySearch("paper", shown);
  settle();
  const auto openedUnder = [this](const OmnibarTree& tree) {
    const QMutexLocker lock(&openedMutex);
    // The slash leaves out the root itself, so the count is of subfolders and thus of files taken.
    return std::count_if(opened.cbegin(), opened.cend(),
                         [&tree](const QString& folder) { return folder.startsWith(tree.root() + "/"); });
  };
  EXPECT_EQ(openedUnder(first), 100) << "100 files of one folder";
  EXPECT_EQ(openedUnder(second), 100);
  EXPECT_EQ(openedUnder(third), 0) << "200 in all: the third folder is never walked";
  EXPECT_FALSE(ids().contains("recent:" + lastOfSecond)) << "the second folder's hundred all counted";
  // The row for the last file is gone although that file is far beyond the library rows shown;
  // those rows and the ask row remain.
  EXPECT_EQ(ids().size(), OmnibarModel::libraryRowsShown + 1);
}

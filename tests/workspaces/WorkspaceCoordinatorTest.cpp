/*
 * Tests how the coordinator opens, scans, watches and rescans a workspace folder, and how it turns
 * the current document into a new workspace. The fixture wires real stores and a database to fake
 * file panels and a manual clock, and hands them over through context(). A scan runs on a worker
 * and reports through scanFinished, so tests wait for a number of scans before reading the tree.
 * Delays run on the manual clock and pass only when a test advances it. Folders are created under
 * the test environment's home.
 */
#include "WorkspaceTree.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using WorkspaceTree::outline;
using WorkspaceTree::touch;

class WorkspaceCoordinatorTest : public ManualClockTest {
 protected:
  WorkspaceTabsContext context() {
    WorkspaceTabsContext context;
    context.documents = &documents;
    context.workspaceStore = &store;
    // The runtime is built anew at each call from pointers to the fixture's members, so it stays
    // valid only as long as the fixture does.
    context.documentRuntime = [this] {
      DocumentRuntime runtime;
      runtime.documents = &documents;
      runtime.status = &status;
      runtime.workspaceStore = &store;
      runtime.database = {&database, &alive};
      runtime.filePanels = {&panels, &alive};
      // Records the path instead of opening a document, so tests can check what would have been
      // opened.
      runtime.openTarget = [this](const QString& target) { opened << target; };
      return runtime;
    };
    context.setWorkspaceRestoreInProgress = [this](bool value) { restoreFlags << value; };
    return context;
  }

  static QString folder(const QString& name) { return QDir(TestEnvironment::home()).filePath(name); }
  static QUrl url(const QString& name) { return QUrl::fromLocalFile(folder(name)); }

  // Waits (on the event loop, for the worker) until `count` scans have come back.
  void waitForScans(int count) {
    // The count covers scans since the fixture was built, the opening scan included, so the first
    // rescan is number 2. ASSERT_TRUE leaves only this helper; the calling test goes on after a
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return scans.count() >= count; })) << scans.count() << " scans";
  }
  int rescans() const {
    int count = 0;
    // The signal's second argument is true for the scan of an opening and false for a rescan, so
    // only the false ones are counted.
    for (const QList<QVariant>& scan : scans) count += scan[1].toBool() ? 0 : 1;
    return count;
  }
  // Empty until the coordinator has written a root, which lets tests tell "not saved" from "saved
  // as something".
  std::optional<QString> savedRoot() const { return database.appStateValue(WorkspaceCoordinator::rootKey); }

  // Members are destroyed in reverse order. This object comes first so that it outlives the rest,
  // and the coordinator stands after the store it points to.
  QObject alive;
  Database database{QDir(TestEnvironment::dataHome()).filePath("test.sqlite")};
  StatusStore status{clock};
  DocumentStore documents;
  WorkspaceStore store;
  FakeFilePanels panels;
  WorkspaceCoordinator coordinator{&store, clock};
  // Declared after the coordinator it listens to, and connected before a test can start a scan, so
  // no signal is missed.
  QSignalSpy scans{&coordinator, &WorkspaceCoordinator::scanFinished};
  QStringList opened;
  QList<bool> restoreFlags;
};

TEST_F(WorkspaceCoordinatorTest, OpeningShowsTheFolderAtOnceThenItsTreeAndRemembersIt) {
  touch(folder("Papers/b.pdf"));
  touch(folder("Papers/notes/a.md"));
  // The path takes a detour through notes/.. so that the root must be cleaned to Papers before it
  // is shown or saved.
  coordinator.openWorkspace(QUrl::fromLocalFile(folder("Papers/notes/..")), context());

  EXPECT_EQ(store.rootURL(), url("Papers")) << "standardized";
  EXPECT_EQ(store.rootName(), "Papers");
  // The checks from here to the wait see the state before the scan's result, because that result
  // is delivered by the event loop and the loop has not run yet.
  EXPECT_TRUE(store.isScanning());
  EXPECT_TRUE(store.files().isEmpty());
  EXPECT_EQ(restoreFlags, QList<bool>{false});
  EXPECT_FALSE(savedRoot()) << "saved only after the scan";

  waitForScans(1);
  EXPECT_FALSE(store.isScanning());
  EXPECT_FALSE(store.scanError());
  // Folders come before files: notes/ precedes b.pdf although b sorts before n.
  EXPECT_EQ(outline(store.files()), (QStringList{"notes/", "notes/a.md", "b.pdf"}));
  EXPECT_EQ(savedRoot(), folder("Papers"));
  EXPECT_EQ(coordinator.watchedFolder(), folder("Papers")) << "the root only";
  EXPECT_EQ(coordinator.rootURL(), url("Papers"));
}

TEST_F(WorkspaceCoordinatorTest, IdsThatCannotBeWrittenBecauseOfALinkAreSaidOncePerFolder) {
  QStringList notices;
  coordinator.setNoticeReporter([&notices](const QString& notice) { notices << notice; });
  ASSERT_TRUE(QDir().mkpath(folder("Elsewhere")));
  touch(folder("Shared/a.pdf"), "alpha");
  touch(folder("Shared/b.pdf"), "beta");
  // The workspace's own data folder is a link here, which makes the coordinator refuse to write
  // ids into it.
  ASSERT_TRUE(QFile::link(folder("Elsewhere"), folder("Shared/.tarnwick")));
  const QUrl root = url("Shared");
  const Result<QString> first = coordinator.documentId(QUrl::fromLocalFile(folder("Shared/a.pdf")), root);
  const Result<QString> second = coordinator.documentId(QUrl::fromLocalFile(folder("Shared/b.pdf")), root);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // Asking for a.pdf again must give the same id although nothing was written, so it comes from
  // memory. This third call must not add a second notice either.
  EXPECT_EQ(coordinator.documentId(QUrl::fromLocalFile(folder("Shared/a.pdf")), root), first);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains("is a symbolic link")) << notices[0].toStdString();
  EXPECT_TRUE(QDir(folder("Elsewhere")).isEmpty());

  // A workspace whose ids are written says nothing.
  touch(folder("Plain/c.pdf"), "gamma");
  ASSERT_TRUE(coordinator.documentId(QUrl::fromLocalFile(folder("Plain/c.pdf")), url("Plain")));
  EXPECT_EQ(notices.size(), 1);
}

TEST_F(WorkspaceCoordinatorTest, AFolderThatCannotBeReadShowsTheErrorAndIsNeitherSavedNorWatched) {
  coordinator.openWorkspace(url("Missing"), context());
  // A failed scan also emits scanFinished, so waiting for it works here too.
  waitForScans(1);
  EXPECT_FALSE(store.isScanning());
  EXPECT_EQ(store.scanError(), "The folder “Missing” doesn’t exist.");
  EXPECT_TRUE(store.files().isEmpty());
  EXPECT_FALSE(savedRoot());
  EXPECT_FALSE(coordinator.watchedFolder());
}

TEST_F(WorkspaceCoordinatorTest, ANewTopLevelFileShowsAQuarterSecondAfterTheFolderChanges) {
  touch(folder("W/first.txt"));
  touch(folder("W/sub/old.txt"));
  coordinator.openWorkspace(url("W"), context());
  waitForScans(1);

  // Only the root is watched, so this file alone would not be noticed. It turns up because
  // second.txt triggers a rescan of the whole tree.
  touch(folder("W/sub/later.txt"));
  touch(folder("W/second.txt"));
  // The watcher's report schedules the rescan on the clock.
  ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() > 0; })) << "the watcher reported";
  // 0.2 s is still short of the delay; the further 0.05 s below brings it to exactly 0.25 s.
  advance(0.2);
  EXPECT_EQ(rescans(), 0);
  advance(0.05);
  waitForScans(2);
  EXPECT_EQ(rescans(), 1);
  EXPECT_EQ(outline(store.files()), (QStringList{"sub/", "sub/later.txt", "sub/old.txt", "first.txt", "second.txt"}))
      << "the rescan reads the whole tree";
  EXPECT_FALSE(store.isScanning()) << "a rescan never shows the scanning state";
}

TEST_F(WorkspaceCoordinatorTest, ABurstOfFolderEventsGivesOneRescan) {
  touch(folder("W/a.txt"));
  coordinator.openWorkspace(url("W"), context());
  waitForScans(1);
  // Not watched from here: this test drives the events itself.
  for (int i = 0; i < 4; ++i) {
    // Each event restarts the delay. They fall at 0, 0.1, 0.2 and 0.3 s, so the rescan is due at
    // 0.55 s. Without the restart the first event would already have caused one at 0.25 s.
    coordinator.scheduleWorkspaceRefresh(url("W"), context());
    advance(0.1);
  }
  // The loop ends at 0.4 s, so this reaches 0.5 s, and the next 0.05 s reaches the due time.
  advance(0.1);
  EXPECT_EQ(rescans(), 0) << "0.2 s after the last event";
  advance(0.05);
  waitForScans(2);
  // Another full second would fire a timer left over from the earlier events, so the count below
  // also rules out a late second rescan.
  advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(rescans(), 1);
}

TEST_F(WorkspaceCoordinatorTest, ARescanOfADeletedFolderKeepsTheTreeAndShowsNoError) {
  touch(folder("W/a.txt"));
  coordinator.openWorkspace(url("W"), context());
  waitForScans(1);
  const QList<WorkspaceFileItem> before = store.files();
  ASSERT_TRUE(QDir(folder("W")).removeRecursively());

  // This call scans without the delay. The clock is not advanced, so a refresh scheduled by the
  // watcher cannot run and the second scan must be this one.
  coordinator.refreshWorkspace(url("W"), context());
  waitForScans(2);
  // The third signal argument tells whether the scan succeeded.
  EXPECT_FALSE(scans.last()[2].toBool()) << "the rescan failed";
  EXPECT_EQ(store.files(), before);
  EXPECT_FALSE(store.scanError());
}

TEST_F(WorkspaceCoordinatorTest, TheFolderOpenedLastWinsWhicheverScanEndsFirst) {
  // The first folder is large, so its scan is likely to end after the second's.
  for (int i = 0; i < 3000; ++i) touch(folder(QStringLiteral("Big/f%1.txt").arg(i)));
  touch(folder("Small/only.md"));
  coordinator.openWorkspace(url("Big"), context());
  coordinator.openWorkspace(url("Small"), context());
  // Both scans report, the outdated one too. Waiting for both makes sure that the late result of
  // Big had its chance to overwrite Small and was dropped.
  waitForScans(2);

  EXPECT_EQ(store.rootURL(), url("Small"));
  EXPECT_EQ(outline(store.files()), QStringList{"only.md"});
  EXPECT_EQ(savedRoot(), folder("Small"));
  EXPECT_EQ(coordinator.watchedFolder(), folder("Small"));
}

// Adds saving the current document as a workspace. The document comes from the document store and
// the chosen folder from the fake panels, so a test sets both before it calls save().
class SaveAsWorkspaceTest : public WorkspaceCoordinatorTest {
 protected:
  // Runs the event loop until the coroutine has ended, so its status messages and opened paths can
  // be checked right after.
  void save() { QCoro::waitFor(coordinator.saveAsWorkspace(context())); }
  void showDocument(const QString& path) { documents.setCurrentDocumentSource(path); }
  QStringList messages() const {
    QStringList texts;
    for (const StatusEvent& event : status.events()) texts << event.message;
    return texts;
  }
};

TEST_F(SaveAsWorkspaceTest, NeedsAnExistingLocalDocument) {
  // An empty source and a web address are both not local files and share one message. A local path
  // whose file is gone gets its own.
  const QList<std::pair<QString, QString>> cases = {
      {"", "Open a local document first"},
      {"https://example.com/article", "Open a local document first"},
      {folder("gone.pdf"), "Current document is missing"},
  };
  for (const auto& [source, message] : cases) {
    showDocument(source);
    save();
    EXPECT_EQ(status.current(), message) << source.toStdString();
  }
  EXPECT_TRUE(panels.folderRequests.isEmpty()) << "no dialog for any of them";
}

TEST_F(SaveAsWorkspaceTest, CopiesTheDocumentIntoTheChosenFolderAndOpensItThere) {
  touch(folder("Downloads/paper.pdf"), "%PDF-1.4 body");
  showDocument(folder("Downloads/paper.pdf"));
  // This is the answer the fake folder dialog will give.
  panels.folder = folder("Study");
  ASSERT_TRUE(QDir().mkpath(folder("Study")));
  save();

  ASSERT_EQ(panels.folderRequests.size(), 1);
  EXPECT_EQ(panels.folderRequests[0].title, "Choose a Tarnwick workspace folder");
  EXPECT_EQ(panels.folderRequests[0].prompt, "Use Folder");
  QFile copy(folder("Study/paper.pdf"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "%PDF-1.4 body");
  EXPECT_TRUE(QFileInfo(folder("Study/.tarnwick")).isDir());
  EXPECT_EQ(store.rootURL(), url("Study"));
  EXPECT_EQ(opened, QStringList{folder("Study/paper.pdf")});
  EXPECT_EQ(messages().last(), "Workspace created: Study");
  // Saving opens the new workspace, which starts its first scan. The tree can be checked only
  // after that scan is back.
  waitForScans(1);
  EXPECT_EQ(outline(store.files()), QStringList{"paper.pdf"});
}

TEST_F(SaveAsWorkspaceTest, ADocumentAlreadyInTheFolderIsOpenedWhereItIs) {
  touch(folder("Study/paper.pdf"));
  showDocument(folder("Study/paper.pdf"));
  // The trailing slash must not make the folder look different from the document's own. Otherwise
  // the file would be copied onto itself or reported as a clash.
  panels.folder = folder("Study/");
  save();
  EXPECT_EQ(QDir(folder("Study")).entryList(QDir::Files), QStringList{"paper.pdf"});
  EXPECT_EQ(opened, QStringList{folder("Study/paper.pdf")});
  EXPECT_EQ(status.current(), "Workspace created: Study");
}

TEST_F(SaveAsWorkspaceTest, ANameClashOpensNothingAndKeepsTheOtherFile) {
  touch(folder("Downloads/paper.pdf"), "mine");
  touch(folder("Study/paper.pdf"), "theirs");
  showDocument(folder("Downloads/paper.pdf"));
  panels.folder = folder("Study");
  save();

  EXPECT_EQ(status.current(), "Workspace already contains paper.pdf");
  EXPECT_TRUE(QFileInfo(folder("Study/.tarnwick")).isDir()) << "made before the clash was found";
  QFile other(folder("Study/paper.pdf"));
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), "theirs");
  // The clash stops the work before the workspace is opened, so the store still has no root.
  EXPECT_FALSE(store.hasWorkspace());
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SaveAsWorkspaceTest, AFolderThatCannotHoldTheWorkspaceSaysWhyAndACancelSaysNothing) {
  touch(folder("Downloads/paper.pdf"));
  touch(folder("plain-file"));
  showDocument(folder("Downloads/paper.pdf"));
  // The chosen path is an ordinary file, so no data folder can be made below it.
  panels.folder = folder("plain-file");
  save();
  EXPECT_TRUE(status.current().startsWith("Couldn't create workspace: ")) << status.current().toStdString();
  EXPECT_FALSE(store.hasWorkspace());

  // The earlier error is still the current status, so only the number of events can show that the
  // cancel added nothing.
  const qsizetype before = status.events().size();
  // An empty optional stands for a dialog the user cancelled.
  panels.folder.reset();
  save();
  EXPECT_EQ(status.events().size(), before);
  EXPECT_TRUE(opened.isEmpty());
}

TEST(WorkspaceDebugLogTest, WritesOnlyWhenTheSwitchIsExactlyOne) {
  const QList<std::pair<QString, bool>> cases = {{"1", true}, {"true", false}, {"yes", false}, {"0", false}};
  for (const auto& [value, writes] : cases) {
    // A new scope per round keeps one value from leaking into the next. The variable is set before
    // the coordinator is built, so it counts whether it is read then or at the first log.
    ScopedEnvironment environment;
    environment.set("TARNWICK_DEBUG_WORKSPACE", value);
    // Logging needs no store, so null is enough here.
    WorkspaceCoordinator coordinator(nullptr);
    testing::internal::CaptureStdout();
    coordinator.debugLog("restore begin");
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    if (writes) {
      // The pattern is anchored at both ends, so extra output before or after the single line
      // would fail too.
      EXPECT_TRUE(QRegularExpression(R"(^\[Workspace\]\[\d{13}\] restore begin\n$)").match(out).hasMatch())
          << out.toStdString();
    } else {
      EXPECT_EQ(out, "") << value.toStdString();
    }
  }
}

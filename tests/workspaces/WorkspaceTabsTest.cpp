/*
 * Drives WorkspaceCoordinator through saving the open tabs and reopening them, with a database in
 * the test data folder, a clock moved by hand and a fake opener. A save turns the tabs in
 * DocumentStore into JSON under tabsKey. A restore decodes that JSON into a plan, opens the
 * primary source from the event loop and the others 0.12 seconds later. Each source that opens
 * must be reported through markWorkspaceSourceRestored; the restore ends when all are back or
 * after four seconds, and saves made before then write nothing. Further tests cover the saved root
 * folder and the debug lines.
 */
#include "WorkspaceTree.h"
#include "documents/DocumentTabState.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceIdentity.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using WorkspaceTree::touch;

// The coordinator with an opener standing in for the document controller: each source it is
// asked to open is noted with the saved page the restore holds for it, then marked reopened
// unless it is one that fails.
class WorkspaceTabsTest : public ManualClockTest {
 protected:
  // Each call builds a new context over the same fixture members, so a test can change one field
  // of its copy without touching the others.
  WorkspaceTabsContext context() {
    WorkspaceTabsContext context;
    context.documents = &documents;
    context.workspaceStore = &store;
    context.documentRuntime = [this] {
      DocumentRuntime runtime;
      runtime.documents = &documents;
      runtime.database = {&database, &alive};
      runtime.openTarget = [this](const QString& source) {
        // The snapshot is read before the source is marked, because marking the last source ends
        // the restore and the snapshots go with it. A page of -1 in the note means there was no
        // snapshot.
        const auto snapshot = coordinator.restoringSnapshot(source);
        opened << QStringLiteral("%1@%2").arg(source).arg(snapshot ? snapshot->page : -1);
        // The explicit this-> is needed: inside this method the local variable context hides the
        // method of the same name.
        if (!failing.contains(source)) coordinator.markWorkspaceSourceRestored(source, this->context());
      };
      return runtime;
    };
    // Every change is kept in order, so a test can tell "raised, then lowered" from "never
    // raised".
    context.setWorkspaceRestoreInProgress = [this](bool value) { flags << value; };
    return context;
  }
  static DocumentTabState tab(const QString& source, int page, double zoom = 1, double ratio = 0) {
    DocumentTabState tab;
    tab.source = source;
    tab.viewportPage = page;
    tab.viewportZoom = zoom;
    tab.viewportScrollRatio = ratio;
    return tab;
  }
  void saveTabs(const QString& json) { database.setAppStateValue(WorkspaceCoordinator::tabsKey, json); }
  // The fallback text tells a key that was never written from a saved empty list, which reads
  // "[]".
  QString savedTabs() const { return database.appStateValue(WorkspaceCoordinator::tabsKey).value_or("<none>"); }
  // Opening is queued, so the front tab appears in opened only after processEvents. Background
  // tabs also need the clock to advance.
  void restore() {
    coordinator.restoreWorkspaceTabs(context());
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens inside the call";
    QCoreApplication::processEvents();
  }

  QObject alive;
  Database database{QDir(TestEnvironment::dataHome()).filePath("test.sqlite")};
  DocumentStore documents;
  WorkspaceStore store;
  // Declared after store, whose address it takes, so it is built later and destroyed earlier.
  WorkspaceCoordinator coordinator{&store, clock};
  QStringList opened;
  QStringList failing;
  QList<bool> flags;
};

TEST_F(WorkspaceTabsTest, SavesEveryTabInOrderWithTheActiveOneMarked) {
  DocumentTabState a = tab("/w/a.pdf", 12, 1.25, 0.4);
  // Page 0 is below the first page and is saved as 1, as the expected text shows.
  DocumentTabState b = tab("/w/b.md", 0);
  DocumentTabState c = tab("https://example.com/x", 3, 1, 0.5);
  c.quiz.sessionId = "quiz-7";
  documents.setTabs({a, b, c});
  documents.setActiveTabId(a.id);
  coordinator.saveWorkspaceTabs(context());
  EXPECT_EQ(
      savedTabs(),
      R"([{"source":"/w/a.pdf","active":true,"page":12,"zoom":1.25,"scrollRatio":0.4},)"
      R"({"source":"/w/b.md","active":false,"page":1,"zoom":1,"scrollRatio":0},)"
      R"({"source":"https://example.com/x","active":false,"page":3,"zoom":1,"scrollRatio":0.5,"quizSessionId":"quiz-7"}])");

  // Closing every tab must overwrite the old list, or the closed tabs would come back at the next
  // restore.
  documents.setTabs({});
  coordinator.saveWorkspaceTabs(context());
  EXPECT_EQ(savedTabs(), "[]");
}

TEST_F(WorkspaceTabsTest, WithoutAnActiveTabTheCurrentSourceIsTheActiveOne) {
  const DocumentTabState a = tab("/w/a.pdf", 1);
  const DocumentTabState b = tab("/w/b.pdf", 1);
  // The arguments are the tab, the active id and the current source. The source decides only when
  // there is no id: in the last case the source matches, yet the unknown id still leaves the tab
  // inactive.
  EXPECT_TRUE(WorkspaceCoordinator::persistedTab(b, std::nullopt, "/w/b.pdf").active);
  EXPECT_FALSE(WorkspaceCoordinator::persistedTab(a, std::nullopt, "/w/b.pdf").active);
  EXPECT_FALSE(WorkspaceCoordinator::persistedTab(a, std::nullopt, "").active);
  EXPECT_FALSE(WorkspaceCoordinator::persistedTab(a, QUuid::createUuid(), "/w/a.pdf").active)
      << "an active id that matches no tab marks none";
}

TEST_F(WorkspaceTabsTest, RestoresTheFrontTabFirstAndTheOthersAMomentLater) {
  // The active tab is saved second on purpose: a must open before b, and the others then keep
  // their saved order, b before c.
  saveTabs(R"([{"source":"/w/b.pdf","active":false,"page":4,"zoom":1,"scrollRatio":0},)"
           R"({"source":"/w/a.pdf","active":true,"page":9,"zoom":1,"scrollRatio":0},)"
           R"({"source":"/w/c.pdf","active":false,"page":2,"zoom":1,"scrollRatio":0}])");
  restore();
  EXPECT_EQ(opened, QStringList{"/w/a.pdf@9"});
  // The flag and isRestoringWorkspaceTabs end at different times: the flag covers the front tab,
  // the other the whole restore.
  EXPECT_EQ(flags, (QList<bool>{true, false})) << "the flag falls once the front tab is back";
  EXPECT_TRUE(coordinator.isRestoringWorkspaceTabs());

  // 0.11 seconds is just short of the delay and the next 0.01 reaches it, which pins the wait at
  // 0.12.
  advance(0.11);
  EXPECT_EQ(opened.size(), 1);
  advance(0.01);
  EXPECT_EQ(opened, (QStringList{"/w/a.pdf@9", "/w/b.pdf@4", "/w/c.pdf@2"}));
  EXPECT_FALSE(coordinator.isRestoringWorkspaceTabs()) << "every source is back";
  EXPECT_FALSE(coordinator.restoringSnapshot("/w/b.pdf"));
}

TEST_F(WorkspaceTabsTest, ATabThatNeverOpensEndsTheRestoreFourSecondsAfterItBegan) {
  saveTabs(R"([{"source":"/w/a.pdf","active":true,"page":1,"zoom":1,"scrollRatio":0},)"
           R"({"source":"/w/b.pdf","active":false,"page":1,"zoom":1,"scrollRatio":0}])");
  // The opener still notes this source but never marks it restored, so only the time limit can end
  // the restore.
  failing << "/w/b.pdf";
  restore();
  advance(0.12);
  EXPECT_TRUE(coordinator.isRestoringWorkspaceTabs());

  // Saves asked for meanwhile write nothing.
  documents.setTabs({tab("/w/other.pdf", 1)});
  // A save let through here would replace the stored list with the half-restored one and lose b
  // for good.
  coordinator.saveWorkspaceTabs(context());
  EXPECT_TRUE(savedTabs().contains("/w/b.pdf"));

  // 0.12 + 3.87 is 3.99 seconds since the start, so the restore is still on; the next 0.01 makes
  // it 4. The limit counts from the beginning, not from the background opens.
  advance(3.87);
  EXPECT_TRUE(coordinator.isRestoringWorkspaceTabs());
  advance(0.01);
  EXPECT_FALSE(coordinator.isRestoringWorkspaceTabs());
  coordinator.saveWorkspaceTabs(context());
  EXPECT_TRUE(savedTabs().contains("/w/other.pdf"));
}

TEST_F(WorkspaceTabsTest, ThePlanPicksTheFirstActiveTabAndTheLaterPositionOfASource) {
  // The decoded list is dereferenced without a check, so each literal below has to be valid; a
  // rejected list is covered by its own test.
  const auto plan = [](const QByteArray& json) {
    return WorkspaceCoordinator::buildRestorePlan(*WorkspaceCoordinator::decodePersistedTabs(json));
  };
  const QByteArray noneActive = R"([{"source":"x","active":false,"page":1,"zoom":1,"scrollRatio":0},)"
                                R"({"source":"y","active":false,"page":1,"zoom":1,"scrollRatio":0}])";
  // With no tab marked active, the first one in the list becomes the primary.
  EXPECT_EQ(plan(noneActive).primarySource, "x");
  const QByteArray twoActive = R"([{"source":"x","active":false,"page":1,"zoom":1,"scrollRatio":0},)"
                               R"({"source":"y","active":true,"page":1,"zoom":1,"scrollRatio":0},)"
                               R"({"source":"z","active":true,"page":1,"zoom":1,"scrollRatio":0}])";
  EXPECT_EQ(plan(twoActive).primarySource, "y");
  const QByteArray repeated = R"([{"source":"x","active":true,"page":2,"zoom":1,"scrollRatio":0},)"
                              R"({"source":"y","active":false,"page":1,"zoom":1,"scrollRatio":0},)"
                              R"({"source":"x","active":false,"page":8,"zoom":1,"scrollRatio":0}])";
  const WorkspaceRestorePlan repeatedPlan = plan(repeated);
  // Three saved elements give two tabs. The entry for x keeps its first place and page 2, while
  // the snapshot map, filled by source, holds page 8 from the later element.
  ASSERT_EQ(repeatedPlan.orderedTabs.size(), 2);
  EXPECT_EQ(repeatedPlan.orderedTabs[0].page, 2) << "the primary source opens once";
  EXPECT_EQ(repeatedPlan.snapshots.value("x").page, 8) << "the later position is the one used";
  EXPECT_EQ(repeatedPlan.pendingSources, (QSet<QString>{"x", "y"}));
}

TEST_F(WorkspaceTabsTest, AnElementWithoutZoomRestoresNothing) {
  // One bad element rejects the whole list, even the valid active tab before it. The empty flags
  // show that the restore never began, not that it began and failed.
  saveTabs(R"([{"source":"/w/a.pdf","active":true,"page":1,"zoom":1,"scrollRatio":0},)"
           R"({"source":"/w/b.pdf","active":false,"page":1,"scrollRatio":0}])");
  restore();
  advance(5);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(flags.isEmpty());
}

TEST_F(WorkspaceTabsTest, AMovedDocumentReopensFromItsNewPlaceAndAnAddressAsItWas) {
  const QString root = QDir(TestEnvironment::home()).filePath("W");
  touch(root + "/a.pdf", "alpha");
  // The id has to be taken while the file is still at its old path; the copy with the same bytes
  // and the removal after it then stand for a move.
  ASSERT_TRUE(WorkspaceIdentity::documentId(QUrl::fromLocalFile(root + "/a.pdf"), QUrl::fromLocalFile(root)));
  touch(root + "/sub/renamed.pdf", "alpha");
  ASSERT_TRUE(QFile::remove(root + "/a.pdf"));
  store.setRootURL(QUrl::fromLocalFile(root));
  saveTabs(QStringLiteral(R"([{"source":"%1/a.pdf","active":true,"page":3,"zoom":1,"scrollRatio":0},)"
                          R"({"source":"https://example.com/a.pdf","active":false,"page":1,"zoom":1,"scrollRatio":0}])")
               .arg(root));
  restore();
  advance(0.12);
  EXPECT_EQ(opened, (QStringList{root + "/sub/renamed.pdf@3", "https://example.com/a.pdf@1"}));
}

TEST_F(WorkspaceTabsTest, TheSavedFolderReopensWhenItIsStillAFolder) {
  const QString root = QDir(TestEnvironment::home()).filePath("Saved");
  touch(root + "/x.md");
  // The folder sub is never made, so this path leads to the root only once its dots are resolved
  // as text.
  database.setAppStateValue(WorkspaceCoordinator::rootKey, root + "/sub/..");
  coordinator.restoreWorkspaceRoot(context());
  EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(root));

  // A separate store is used because the first one already has a root, which would hide whether
  // the file path was refused.
  WorkspaceStore other;
  WorkspaceCoordinator second(&other, clock);
  WorkspaceTabsContext fileContext = context();
  fileContext.workspaceStore = &other;
  database.setAppStateValue(WorkspaceCoordinator::rootKey, root + "/x.md");
  second.restoreWorkspaceRoot(fileContext);
  EXPECT_FALSE(other.hasWorkspace());
}

TEST_F(WorkspaceTabsTest, DebugLinesOfATwoTabRestoreComeInOrder) {
  ScopedEnvironment environment;
  environment.set("TARNWICK_DEBUG_WORKSPACE", "1");
  // Built after the variable is set, so the setting is in place however early the coordinator
  // reads it.
  WorkspaceCoordinator debugging(&store, clock);
  saveTabs(R"([{"source":"a","active":true,"page":1,"zoom":1,"scrollRatio":0},)"
           R"({"source":"b","active":false,"page":1,"zoom":1,"scrollRatio":0}])");
  WorkspaceTabsContext debugContext = context();
  // The fixture's own opener would report to its coordinator member, and this restore would then
  // wait for sources that never come back. This one reports to debugging instead.
  debugContext.documentRuntime = [this, &debugging] {
    DocumentRuntime runtime;
    runtime.database = {&database, &alive};
    runtime.openTarget = [this, &debugging](const QString& source) {
      debugging.markWorkspaceSourceRestored(source, context());
    };
    return runtime;
  };
  testing::internal::CaptureStdout();
  debugging.restoreWorkspaceTabs(debugContext);
  QCoreApplication::processEvents();
  advance(0.12);
  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  QStringList messages;
  for (QString line : out.split('\n', Qt::SkipEmptyParts)) {
    // The bracketed number varies from run to run, so the prefix is cut off before comparing. The
    // loop takes each line by value because remove edits it in place.
    messages << line.remove(QRegularExpression(R"(^\[Workspace\]\[\d+\] )"));
  }
  // In the first line a star stands before the active tab and a dash before the other. The final
  // line comes only after the last source is marked.
  EXPECT_EQ(messages, (QStringList{"restoreWorkspaceTabs loaded tabs=*1:a | -1:b", "restoreWorkspaceTabs primary=a",
                                   "markWorkspaceSourceRestored source=a", "restoreWorkspaceTabs opening background=b",
                                   "markWorkspaceSourceRestored source=b", "finalizeWorkspaceRestore"}));
}

#include "app/AppState.h"
#include "app/LaunchRouter.h"
#include "app/state/StatusStore.h"
#include "documents/DocumentIdentity.h"
#include "documents/ReadingPosition.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceTabsContext.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class WorkspaceInAppTest : public ManualClockTest {
 protected:
  std::unique_ptr<AppState> makeState() {
    return std::make_unique<AppState>(clock, [](const QString&) {});
  }
};

TEST_F(WorkspaceInAppTest, AFolderPathOpensAsTheWorkspace) {
  const QString folder = QDir(TestEnvironment::home()).filePath("Reading");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(QDir(folder).filePath("chapter.md"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# One\n");
  file.close();

  auto state = makeState();
  QSignalSpy scans(state->workspaceCoordinator.get(), &WorkspaceCoordinator::scanFinished);
  state->openTarget(folder);
  ASSERT_TRUE(waitUntil([&] { return scans.count() == 1; }));
  EXPECT_EQ(state->workspaceStore->rootURL(), QUrl::fromLocalFile(folder));
  ASSERT_EQ(state->workspaceStore->files().size(), 1);
  EXPECT_EQ(state->workspaceStore->files()[0].name, "chapter.md");
  EXPECT_EQ(state->database().appStateValue(WorkspaceCoordinator::rootKey), folder);
  EXPECT_EQ(state->statusStore->current(), "Opened workspace Reading");

  const DocumentRuntime runtime = state->documentRuntime();
  EXPECT_EQ(runtime.workspaceStore, state->workspaceStore.get());
  EXPECT_TRUE(runtime.workspace && runtime.workspace->hasWorkspace());
  EXPECT_EQ(state->workspaceTabsContext().workspaceStore, state->workspaceStore.get());
}

TEST_F(WorkspaceInAppTest, ARecordingOpensItsReviewNotAWorkspace) {
  auto state = makeState();
  state->replayLiveSession(QDir(TestEnvironment::home()).filePath("Lecture"));
  // The load of a folder that holds no session may already have ended and said so: the replay
  // was still what started.
  QStringList said;
  for (const StatusEvent& event : state->statusStore->events()) said << event.message;
  EXPECT_TRUE(said.contains("Loading Live replay…")) << said.join(" | ").toStdString();
  EXPECT_TRUE(state->liveMode->reviewPresented());
  EXPECT_FALSE(state->workspaceStore->hasWorkspace());
}

TEST_F(WorkspaceInAppTest, QuittingSavesTheTabsAndTheNextLaunchReopensFolderAndTabs) {
  const QString folder = QDir(TestEnvironment::home()).filePath("Course");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString notes = QDir(folder).filePath("notes.md");
  QFile file(notes);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n");
  file.close();
  {
    auto state = makeState();
    state->openTarget(folder);
    state->openTarget(notes);
    ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 1; }));
    state->handleWillTerminate();
    const QString saved = state->database().appStateValue(WorkspaceCoordinator::tabsKey).value_or(QString());
    EXPECT_TRUE(saved.contains(R"("source":")" + notes + R"(","active":true)")) << saved.toStdString();
  }

  auto state = makeState();
  state->scheduleInitialWorkspaceRestore();
  advance(0.25);
  EXPECT_EQ(state->workspaceStore->rootURL(), QUrl::fromLocalFile(folder));
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 1; }));
  EXPECT_EQ(state->documents->activeTab()->source, notes);
  ASSERT_TRUE(waitUntil([&] { return !state->workspaceCoordinator->isRestoringWorkspaceTabs(); }));
  EXPECT_FALSE(state->workspaceRestoreInProgress());
}

// Six documents of mixed kinds handed over in one burst (as a second start hands them over) stand
// in the order they were given, however long each took to open; three launches in a row then
// bring them back in that order, the front one shown first each time.
TEST_F(WorkspaceInAppTest, TabsOfMixedKindsKeepTheirOrderWhenHandedOverAndLaunchAfterLaunch) {
  const QDir home(TestEnvironment::home());
  QStringList sources;
  PdfFixtureWriter pdf;
  pdf.pages.append({612, 792, {{72, 720, 12, "A page"}}});
  sources << home.filePath("a.pdf");
  pdf.write(sources.last());
  for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"b.md", "# B\n"}, {"c.txt", "C\n"}, {"d.csv", "x,y\n1,2\n"}, {"e.html", "<p>E</p>"}, {"f.py", "f = 1\n"}}) {
    sources << home.filePath(QString::fromLatin1(name));
    QFile file(sources.last());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  const auto order = [](const AppState& state) {
    QStringList shown;
    for (const DocumentTabState& tab : state.documents->tabs()) shown << tab.source;
    return shown;
  };
  {
    auto state = makeState();
    for (const QString& source : sources) LaunchRouter::shared().enqueue(source);
    state->routeLaunchTargets();
    ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 6; }));
    EXPECT_EQ(order(*state), sources) << "in the order handed over";
    state->documentController->switchToTab(state->documents->tabs()[3].id, state->documentRuntime());
    state->handleWillTerminate();
  }
  for (int launch = 1; launch <= 3; ++launch) {
    SCOPED_TRACE(launch);
    auto state = makeState();
    state->scheduleInitialWorkspaceRestore();
    advance(0.25);
    ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 1; }));
    EXPECT_EQ(state->documents->activeTab()->source, sources[3]) << "the front tab comes first";
    advance(0.12);
    ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 6; }));
    EXPECT_EQ(order(*state), sources) << "every tab in its saved place";
    EXPECT_EQ(state->documents->activeTab()->source, sources[3]);
    ASSERT_TRUE(waitUntil([&] { return !state->workspaceCoordinator->isRestoringWorkspaceTabs(); }));
    state->handleWillTerminate();
  }
}

// A document renamed inside the workspace (in the file manager, between two reads) keeps its id,
// and its reading position, kept under the path it had, follows it to the new one.
TEST_F(WorkspaceInAppTest, AReadingPositionFollowsADocumentRenamedInsideTheWorkspace) {
  const QString folder = QDir(TestEnvironment::home()).filePath("Shelf");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString before = QDir(folder).filePath("draft.pdf");
  const QString after = QDir(folder).filePath("final.pdf");
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
  writer.write(before);

  auto state = makeState();
  QSignalSpy scans(state->workspaceCoordinator.get(), &WorkspaceCoordinator::scanFinished);
  state->openTarget(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scans.count() >= 1; }, 600000));
  state->openTarget(before);
  ASSERT_EQ(state->documents->tabs().size(), 1);
  const QString id = state->documents->currentDocumentId();
  ASSERT_TRUE(ReadingPosition::save(state->database(), before, ReadingPosition{3, 1.5, 0.25, 0}));
  state->documents->setTabs({});
  state->documents->setDriver(nullptr);

  ASSERT_TRUE(QFile::rename(before, after));
  state->openTarget(after);
  ASSERT_EQ(state->documents->tabs().size(), 1);
  EXPECT_EQ(state->documents->currentDocumentId(), id);
  EXPECT_EQ(state->documents->tabs().first().viewportPage, 3);
  const std::optional<ReadingPosition> moved = ReadingPosition::load(state->database(), after, 3);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->page, 3);
  EXPECT_DOUBLE_EQ(moved->zoom, 1.5);
  EXPECT_FALSE(state->database().appStateValue(DocumentIdentity::readingPositionKey(before)))
      << "nothing is left under the old path";
}

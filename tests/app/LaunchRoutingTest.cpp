/*
 * Checks how targets given at launch become open tabs, and when the earlier workspace is restored
 * instead. Targets queued in the process-wide router wait until the scene first shows its content;
 * after that, enqueueing one opens it at once. The first showing also decides about the restore:
 * it is scheduled for 0.25 s later, unless a target was waiting or a clean launch is asked for,
 * and a target routed in the meantime cancels it. The fake restorer only writes down its calls, so
 * the tabs seen here come from targets. The router outlives a test, so the fixture empties its
 * queue before and after.
 */
#include "app/AppState.h"
#include "app/AppStateHolder.h"
#include "app/LaunchRouter.h"
#include "app/WindowScene.h"
#include "app/WorkspaceRestorer.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppDelegate.h"
#include "documents/DocumentTabState.h"
#include "documents/tabs/DocumentStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Records what launch asked of the workspace.
class FakeRestorer final : public WorkspaceRestorer {
 public:
  // Writes into a list of the fixture's, because the state takes ownership of the restorer. The
  // list must outlive the state, and the fixture declares it earlier for that order of
  // destruction.
  explicit FakeRestorer(QStringList& calls) : calls_(calls) {}
  void resetRestoreState(const WorkspaceTabsContext&, std::function<void()> then) override {
    calls_ << QStringLiteral("reset");
    // Runs the continuation at once, so whatever launch does after a reset happens within the same
    // call and needs no advance of the clock.
    then();
  }
  void restoreWorkspaceRoot(const WorkspaceTabsContext&) override { calls_ << QStringLiteral("root"); }
  void restoreWorkspaceTabs(const WorkspaceTabsContext&) override { calls_ << QStringLiteral("tabs"); }

 private:
  QStringList& calls_;
};

// Gives the file names in tab order, without folders, so the expectations do not depend on where
// the test's home lies.
QStringList openSources(const DocumentStore& documents) {
  QStringList sources;
  for (const auto& tab : documents.tabs()) sources << QFileInfo(tab.source).fileName();
  return sources;
}
}  // namespace

class LaunchRoutingTest : public ManualClockTest {
 protected:
  // Some tests call this again by hand to get a fresh application for each case, so it also clears
  // what an earlier case recorded.
  void SetUp() override {
    ManualClockTest::SetUp();
    // Taking the targets empties the queue; the result is dropped on purpose.
    LaunchRouter::shared().takePendingTargets();
    // A value inherited from the surrounding environment would turn an ordinary launch into a
    // clean one.
    environment.unset(QStringLiteral("TARNWICK_CLEAN_LAUNCH"));
    restorerCalls.clear();
    state = std::make_unique<AppState>(clock, [this](const QString& label) { trace << label; });
    state->setWorkspaceRestorer(std::make_unique<FakeRestorer>(restorerCalls));
    scene = std::make_unique<WindowScene>(*state);
    // Drops the labels written while the state and scene were built, leaving those of the launch
    // itself.
    trace.clear();
  }
  // The scene was built on a reference to the state, so it has to go first.
  void TearDown() override {
    scene.reset();
    state.reset();
    LaunchRouter::shared().takePendingTargets();
    ManualClockTest::TearDown();
  }

  QString pdf(const QString& name) {
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    PdfFixtureWriter writer;
    // Three pages, so that a URL asking for page 3 names one that exists.
    writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
    writer.write(path);
    return path;
  }

  ScopedEnvironment environment;
  QStringList trace;
  QStringList restorerCalls;
  std::unique_ptr<AppState> state;
  std::unique_ptr<WindowScene> scene;
};

TEST_F(LaunchRoutingTest, TargetsOpenOnceWhetherQueuedBeforeOrAfterTheFirstShowing) {
  const QString first = pdf(QStringLiteral("First.pdf"));
  const QString second = pdf(QStringLiteral("Second.pdf"));
  LaunchRouter::shared().enqueue(QStringLiteral("  ") + first + QStringLiteral("\n"));
  LaunchRouter::shared().enqueue(QStringLiteral(" \n "));
  EXPECT_EQ(LaunchRouter::shared().pendingTargets(), QStringList{first}) << "trimmed; a blank one is dropped";
  EXPECT_TRUE(state->documents->tabs().isEmpty()) << "nothing opens before the content shows";

  scene->contentShown();
  EXPECT_EQ(openSources(*state->documents), QStringList{"First.pdf"});
  EXPECT_TRUE(LaunchRouter::shared().pendingTargets().isEmpty());
  EXPECT_EQ(AppStateHolder::appState(), state.get());

  // Routed by the signal before enqueue returns.
  LaunchRouter::shared().enqueue(second);
  EXPECT_EQ(openSources(*state->documents), (QStringList{"First.pdf", "Second.pdf"}));

  // A second showing routes nothing again and schedules no restore.
  scene->contentShown();
  // Well past the quarter second, so a restore wrongly scheduled by either showing would have run
  // by now.
  advance(1);
  EXPECT_EQ(openSources(*state->documents), (QStringList{"First.pdf", "Second.pdf"}));
  EXPECT_EQ(restorerCalls, QStringList{"reset"}) << "the routed target suppressed the one restore";
  EXPECT_FALSE(trace.contains("workspace restore dispatched after launch routing"));
}

TEST_F(LaunchRoutingTest, WithoutATargetTheRestoreRunsOnceAfterAQuarterSecond) {
  scene->contentShown();
  EXPECT_TRUE(state->documents->tabs().isEmpty());
  // At 0.2 s nothing may have run; the further 0.05 s reaches the delay of 0.25 s exactly.
  advance(0.2);
  EXPECT_TRUE(restorerCalls.isEmpty());
  advance(0.05);
  EXPECT_EQ(restorerCalls, (QStringList{"root", "tabs"}));
  EXPECT_TRUE(trace.contains("workspace restore dispatched after launch routing"));

  scene->contentShown();
  advance(1);
  EXPECT_EQ(restorerCalls, (QStringList{"root", "tabs"})) << "scheduled once per process";

  // A target after the restore opens beside the restored tabs without clearing the window.
  const QString later = pdf(QStringLiteral("Later.pdf"));
  // The fake restorer opens nothing, so this call plays the part of the restored tab.
  state->openTarget(pdf(QStringLiteral("Restored.pdf")));
  LaunchRouter::shared().enqueue(later);
  EXPECT_EQ(openSources(*state->documents), (QStringList{"Restored.pdf", "Later.pdf"}));
}

TEST_F(LaunchRoutingTest, ARoutedTargetOrURLCancelsThePendingRestore) {
  const QString path = pdf(QStringLiteral("Book.pdf"));
  for (const bool asURL : {false, true}) {
    SetUp();
    scene->contentShown();
    // At 0.1 s the restore is scheduled but not yet due, which is the moment a target has to
    // cancel it.
    advance(0.1);
    // The omnibar and a modal are opened so that routing has something to clear away; the counter
    // read below must then grow by exactly one.
    state->ui->setOmnibarVisible(true);
    state->ui->setActiveModal(ActiveModal::recentLibrary);
    const int blurRequest = state->ui->commandBarBlurRequest();
    if (asURL) {
      scene->openURL(QStringLiteral("tarnwick://open?path=") + path + QStringLiteral("&page=2"));
    } else {
      LaunchRouter::shared().enqueue(path);
    }
    advance(1);
    EXPECT_EQ(openSources(*state->documents), QStringList{"Book.pdf"}) << asURL;
    EXPECT_TRUE(restorerCalls.isEmpty()) << "the restore had been scheduled, so nothing is reset";
    EXPECT_FALSE(trace.contains("workspace restore dispatched after launch routing")) << asURL;
    EXPECT_FALSE(state->ui->omnibarVisible());
    EXPECT_FALSE(state->ui->activeModal().has_value());
    EXPECT_EQ(state->ui->commandBarBlurRequest(), blurRequest + 1);
    TearDown();
  }
}

TEST_F(LaunchRoutingTest, CleanLaunchSkipsTheRestoreOnlyForExactlyOne) {
  struct Case {
    QString value;
    bool clean;
  };
  // The value is compared as it stands: " 1" is not trimmed and "true" is not understood, so both
  // lead to an ordinary restore.
  for (const Case& c : {Case{"1", true}, Case{"true", false}, Case{" 1", false}, Case{"0", false}}) {
    SetUp();
    // Set when the state and scene already exist, so the variable has to be read at the first
    // showing and not earlier.
    environment.set(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), c.value);
    scene->contentShown();
    advance(1);
    const bool cleanStatus = state->statusStore->current() == QLatin1String("Opened a clean workspace");
    EXPECT_EQ(cleanStatus, c.clean) << c.value.toStdString();
    EXPECT_EQ(trace.contains("workspace restore skipped for clean launch"), c.clean) << c.value.toStdString();
    EXPECT_EQ(restorerCalls, (c.clean ? QStringList{"reset"} : QStringList{"root", "tabs"})) << c.value.toStdString();
    if (c.clean) {
      ASSERT_FALSE(state->statusStore->events().isEmpty());
      EXPECT_EQ(state->statusStore->events().first().message, "Opened a clean workspace");
    }
    TearDown();
  }
}

TEST_F(LaunchRoutingTest, HandedOverTargetsOpenOnceEachInOrder) {
  const QString first = pdf(QStringLiteral("One.pdf"));
  const QString second = pdf(QStringLiteral("Two.pdf"));
  scene->contentShown();
  AppDelegate delegate([this](const QString& url) { scene->openURL(url); }, clock);
  // Three forms in one hand-over: an application URL, a plain path with a space in front, and a
  // bare word that names no file. The last one fails without disturbing the two tabs opened before
  // it.
  delegate.openURLs(
      {QStringLiteral("tarnwick://open?path=") + first, QStringLiteral(" ") + second, QStringLiteral("notes")});
  EXPECT_EQ(openSources(*state->documents), (QStringList{"One.pdf", "Two.pdf"}));
  EXPECT_EQ(state->statusStore->current(), "File not found: notes") << "a target that opens nothing says so";

  // A URL for a document already open shows its page there.
  delegate.openURLs({QStringLiteral("tarnwick://open?path=") + first + QStringLiteral("&page=3")});
  // Still two tabs: the URL found the open document. Its page 3 is both stored in the tab and left
  // as a pending restore for the view to carry out.
  ASSERT_EQ(state->documents->tabs().size(), 2);
  EXPECT_EQ(state->documents->tabs().first().viewportPage, 3);
  ASSERT_TRUE(state->documents->pendingViewportRestore());
  EXPECT_EQ(state->documents->pendingViewportRestore()->page, 3);
  // The hand-over came within the quarter second after the showing, so the restore scheduled there
  // must never be dispatched.
  advance(1);
  EXPECT_FALSE(trace.contains("workspace restore dispatched after launch routing"));
}

// A target that cannot be opened gives the sentence an open from the window gives, on a first
// start and in a hand-over to the running window alike; the window stays empty, and a clean
// launch does not talk over it.
TEST_F(LaunchRoutingTest, ATargetThatCannotBeOpenedSaysWhyOnTheStatusLine) {
  const QDir home(TestEnvironment::home());
  // Each link points at the other. The first is made while its target does not exist yet, which a
  // symbolic link allows.
  ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("loop-b.pdf")), home.filePath(QStringLiteral("loop-a.pdf"))));
  ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("loop-a.pdf")), home.filePath(QStringLiteral("loop-b.pdf"))));
  const struct {
    const char* name;
    QString target;
    QString status;
  } cases[] = {
      {"missing file", home.filePath(QStringLiteral("typo.pdf")), "File not found: " + home.filePath("typo.pdf")},
      {"link loop", home.filePath(QStringLiteral("loop-a.pdf")), "Cannot open loop-a.pdf: it is a symbolic-link loop"},
      {"single word", QStringLiteral("notes"), "File not found: notes"},
      {"app URL of nothing", QStringLiteral("tarnwick://open?path=") + home.filePath(QStringLiteral("gone.pdf")),
       "File not found: " + home.filePath("gone.pdf")},
  };
  for (const auto& c : cases) {
    for (const bool handedOver : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (handedOver ? " handed over" : " at first start"));
      // A fresh application for each case.
      TearDown();
      SetUp();
      // Has to follow SetUp, which unsets the variable.
      environment.set(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
      if (handedOver) {
        // In a hand-over the clean launch has already happened, so the reason must replace its
        // message. At a first start the target is waiting when the content shows, and the clean
        // launch must not cover the reason afterwards.
        scene->contentShown();
        AppDelegate delegate([this](const QString& url) { scene->openURL(url); }, clock);
        delegate.openURLs({c.target});
      } else {
        LaunchRouter::shared().enqueue(c.target);
        scene->contentShown();
      }
      advance(1);
      EXPECT_TRUE(state->documents->tabs().isEmpty());
      EXPECT_EQ(state->statusStore->current(), c.status);
    }
  }
}

TEST_F(LaunchRoutingTest, ACleanLaunchWithADocumentOrAFolderReportsWhatItOpened) {
  const QString document = pdf(QStringLiteral("Manual.pdf"));
  const QString folder = QDir(TestEnvironment::home()).filePath(QStringLiteral("Papers"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // The document is announced without its extension and the folder as a workspace. Only the start
  // of the status is compared, so more text may follow.
  for (const auto& [target, status] : {std::pair{document, QStringLiteral("Opened Manual")},
                                       std::pair{folder, QStringLiteral("Opened workspace Papers")}}) {
    SCOPED_TRACE(status.toStdString());
    TearDown();
    SetUp();
    environment.set(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
    LaunchRouter::shared().enqueue(target);
    scene->contentShown();
    advance(1);
    EXPECT_TRUE(state->statusStore->current().startsWith(status)) << state->statusStore->current().toStdString();
    // Goes through the whole history, because a clean-launch message posted first and then
    // replaced would not show in the current status.
    for (const StatusEvent& event : state->statusStore->events()) EXPECT_NE(event.message, "Opened a clean workspace");
  }
}

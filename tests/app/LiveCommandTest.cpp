/*
 * Drives AppState::liveModeCommand with the words that follow :live and reads the outcome from the
 * status text, the stores and two fakes, one for the file manager and one for the file panels.
 * Each test gets its own application state, and run() resets the visible parts before each
 * command, so what expectLiveControlsShown() finds was brought about by that command. Sessions are
 * saved through LiveSessionStore under a manual clock, which sets their order.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "progress/HeatmapStore.h"
#include "support/FakeFileManager.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace live_command {

// :live on the application state, as the command bar will hand it over.
class LiveCommandTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    auto owned = std::make_unique<FakeFilePanels>();
    panels = owned.get();
    state->setFilePanels(std::move(owned));
  }
  void TearDown() override {
    // The state goes first, then the shared heatmap executor is drained, and only after that does
    // the base fixture take down the clock.
    state.reset();
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  // Runs the command from a window that shows neither the study panel nor the live layer.
  void run(const QString& text) {
    state->ui->setShowAgentPanel(false);
    state->ui->setSidePanelTab(SidePanelTab::threads);
    state->liveMode->setVisible(false);
    // Several cases in a row expect the same message; clearing it keeps one case's text from
    // passing for the next one's.
    state->statusStore->setCurrentText(QString());
    state->liveModeCommand(text);
  }
  void expectLiveControlsShown() const {
    EXPECT_TRUE(state->ui->showAgentPanel());
    EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::audio);
    EXPECT_TRUE(state->liveMode->visible());
  }
  QUrl savedSession(const QString& title) {
    auto created = LiveSessionStore::create(title, QString());
    EXPECT_TRUE(created);
    (*created)->appendTranscript(LiveTranscriptSegment(QUuid::createUuid(), 0, 900, title));
    (*created)->finish(900, LiveSessionManifest::Status::stopped);
    advance(1);  // the next folder is newer
    return (*created)->folder();
  }

  std::unique_ptr<AppState> state;
  // Borrowed: the state owns the panels, so this is valid only while the state lives and keeps
  // them.
  FakeFilePanels* panels = nullptr;
};

TEST_F(LiveCommandTest, EachWordReachesItsOperationAfterTheLiveControlsAreShown) {
  FakeFileManager fileManager;
  // Case and surrounding white space don't matter, but the whole text must match: "start now"
  // gives the usage line although "start" alone is a command.
  const struct {
    const char* text;
    const char* status;
  } cases[] = {
      {"stop", "No Live Mode session running"},
      {" END ", "No Live Mode session running"},
      {"open", "No Live Mode sessions yet"},
      {"Finder", "No Live Mode sessions yet"},
      {"reveal\n", "No Live Mode sessions yet"},
      {"replay", "No Live Mode sessions to replay"},
      {"pause", "Usage: :live [stop|open|replay|file]"},
      {"start now", "Usage: :live [stop|open|replay|file]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    run(QString::fromUtf8(c.text));
    EXPECT_EQ(state->statusStore->current(), c.status);
    expectLiveControlsShown();
  }
  // With nothing saved, open, Finder and reveal stop at their message and never reach the file
  // manager.
  EXPECT_TRUE(fileManager.shown.isEmpty());

  // A session already runs, so each form of start reaches the controller's refusal.
  state->liveMode->setPhase(LiveModeStore::Phase::recording);
  for (const char* text : {"", "start", "  START ", "\tStart\n"}) {
    SCOPED_TRACE(text);
    run(QString::fromUtf8(text));
    EXPECT_EQ(state->statusStore->current(), "Live Mode already running");
    expectLiveControlsShown();
  }
}

TEST_F(LiveCommandTest, PlayReplaysTheNewestSessionAndImportAsksForARecording) {
  FakeFileManager fileManager;
  savedSession(QStringLiteral("Older"));
  const QUrl newest = savedSession(QStringLiteral("Newest"));

  run(QStringLiteral("Play"));
  EXPECT_TRUE(state->liveMode->reviewPresented());
  // The review is presented at once, but its session loads afterwards, so the session is read only
  // when loading has ended.
  ASSERT_TRUE(waitUntil([&] { return !state->liveMode->replayLoading(); }));
  ASSERT_TRUE(state->liveMode->replaySession());
  EXPECT_EQ(state->liveMode->replaySession()->folder, newest);
  expectLiveControlsShown();

  run(QStringLiteral("reveal"));
  ASSERT_EQ(fileManager.shown.size(), 1);
  EXPECT_EQ(fileManager.shown.last(),
            QStringList{QString::fromUtf8(FileManager::fileUrl(newest.toLocalFile()).toEncoded())});

  for (const char* word : {"file", "IMPORT"}) run(QString::fromUtf8(word));
  // Two words, two requests: file and import each ask for a single file.
  ASSERT_EQ(panels->oneFileRequests.size(), 2);
  EXPECT_EQ(panels->oneFileRequests.last().prompt, "Transcribe");
  EXPECT_EQ(panels->oneFileRequests.last().message,
            "Choose a recording to transcribe and ground against the open document");
  EXPECT_EQ(panels->oneFileRequests.last().mimeTypePrefix, "audio/");
}

}  // namespace live_command

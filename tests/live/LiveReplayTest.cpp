#include "live/LiveModeControllerFixture.h"
#include "support/Waiting.h"

namespace {

class LiveReplayTest : public LiveReviewTest {};

}  // namespace

TEST_F(LiveReplayTest, ASavedSessionOpensPausedAndFollowsPlayAndPause) {
  const QUrl folder = savedSession(QStringLiteral("Cells"));
  bool loadingShown = false;
  QObject::connect(&store, &LiveModeStore::changed, [&] { loadingShown = loadingShown || store.replayLoading(); });
  controller->replay(folder);
  EXPECT_TRUE(store.reviewPresented());
  ASSERT_TRUE(waitUntil([this] { return !store.replayLoading(); }));
  // A quick worker may finish within replay() itself: what was shown on the way is in the history.
  EXPECT_TRUE(loadingShown);
  EXPECT_EQ(posted().value(posted().indexOf(QStringLiteral("Loaded Live Mode session · Cells")) - 1),
            QStringLiteral("Loading Live replay…"));

  ASSERT_TRUE(store.replaySession());
  EXPECT_EQ(store.replaySession()->folder, folder);
  EXPECT_EQ(store.replaySession()->segments.size(), 1);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::replay);
  EXPECT_EQ(posted().last(), QStringLiteral("Loaded Live Mode session · Cells"));
  ASSERT_NE(controller->replayPlayer(), nullptr);
  EXPECT_FALSE(store.replayPlaying());
  EXPECT_TRUE(outputs.empty());  // nothing plays by itself

  controller->toggleReplayPlayback();
  EXPECT_TRUE(store.replayPlaying());
  EXPECT_TRUE(controller->replayTimerRunning());
  play(0.5);
  EXPECT_EQ(store.replayPositionMs(), 500);

  controller->toggleReplayPlayback();
  EXPECT_FALSE(store.replayPlaying());
  EXPECT_FALSE(controller->replayTimerRunning());
  play(0.5);
  EXPECT_EQ(store.replayPositionMs(), 500);
  EXPECT_DOUBLE_EQ(controller->replayPlayer()->currentTime(), 0.5);

  // Ending the review leaves no session, player or phase behind.
  controller->endReplay(true);
  EXPECT_FALSE(store.replaySession());
  EXPECT_EQ(controller->replayPlayer(), nullptr);
  EXPECT_EQ(store.replayPositionMs(), 0);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
}

TEST_F(LiveReplayTest, SeeksAreClampedAndKeepThePlayerAsItWas) {
  replayAndWait(savedSession(QStringLiteral("Seeking")));
  struct Case {
    qint64 request;
    qint64 expected;
  };
  for (const Case c : {Case{-500, 0}, Case{1250, 1250}, Case{99000, 2000}}) {
    controller->seekReplay(c.request);
    EXPECT_EQ(store.replayPositionMs(), c.expected) << c.request;
    EXPECT_EQ(qint64(controller->replayPlayer()->currentTime() * 1000), c.expected);
    EXPECT_FALSE(controller->replayPlayer()->isPlaying());
  }

  controller->seekReplay(200);
  controller->toggleReplayPlayback();
  play(0.3);
  controller->seekReplay(1000);
  EXPECT_TRUE(controller->replayPlayer()->isPlaying());
  play(0.2);
  EXPECT_EQ(store.replayPositionMs(), 1200);
}

TEST_F(LiveReplayTest, OnlyAPlayerStoppedAtItsEndEndsThePlayback) {
  replayAndWait(savedSession(QStringLiteral("Ending")));
  controller->toggleReplayPlayback();
  play(0.5);
  // Paused behind the review's back, well before the end: not taken for finished.
  controller->replayPlayer()->pause();
  advance(0.1);
  EXPECT_TRUE(store.replayPlaying());
  EXPECT_TRUE(controller->replayTimerRunning());

  ASSERT_TRUE(controller->replayPlayer()->play());
  play(2.0);
  EXPECT_FALSE(controller->replayPlayer()->isPlaying());
  EXPECT_FALSE(store.replayPlaying());
  EXPECT_FALSE(controller->replayTimerRunning());
  EXPECT_EQ(store.replayPositionMs(), 2000);
}

TEST_F(LiveReplayTest, TheAudioIsTheKeptFileElseTheImportedRecordingElseNone) {
  struct Case {
    SavedAudio audio;
    bool playable;
  };
  for (const Case c : {Case{SavedAudio::kept, true}, Case{SavedAudio::imported, true}, Case{SavedAudio::none, false},
                       Case{SavedAudio::unreadable, false}}) {
    SCOPED_TRACE(int(c.audio));
    replayAndWait(savedSession(QStringLiteral("Audio %1").arg(int(c.audio)), c.audio, 1.5));
    ASSERT_TRUE(store.replaySession());
    EXPECT_EQ(controller->replayPlayer() != nullptr, c.playable);
    if (c.playable) {
      EXPECT_DOUBLE_EQ(controller->replayPlayer()->duration(), 1.5);
    } else {
      // Reviewed without sound: the controls do nothing.
      controller->toggleReplayPlayback();
      controller->seekReplay(700);
      EXPECT_FALSE(store.replayPlaying());
      EXPECT_EQ(store.replayPositionMs(), 0);
    }
  }
}

TEST_F(LiveReplayTest, ANewSessionReplacesAPlayingOneAndAnUnreadableFolderKeepsTheReview) {
  const QUrl first = savedSession(QStringLiteral("First"));
  const QUrl second = savedSession(QStringLiteral("Second"), SavedAudio::kept, 3);
  replayAndWait(first);
  controller->toggleReplayPlayback();
  play(0.6);

  replayAndWait(second);
  EXPECT_EQ(store.replaySession()->folder, second);
  EXPECT_FALSE(store.replayPlaying());
  EXPECT_EQ(store.replayPositionMs(), 0);
  EXPECT_FALSE(controller->replayTimerRunning());
  EXPECT_DOUBLE_EQ(controller->replayPlayer()->duration(), 3.0);

  QTemporaryDir notASession;
  replayAndWait(QUrl::fromLocalFile(notASession.path()));
  EXPECT_EQ(posted().last(), QStringLiteral("Couldn't load session"));
  EXPECT_EQ(store.replaySession()->folder, second);
  ASSERT_NE(controller->replayPlayer(), nullptr);

  // A request replaced while it loads is dropped; the newest wins.
  controller->replay(first);
  replayAndWait(second);
  EXPECT_EQ(store.replaySession()->folder, second);

  // Without a folder, the newest saved session.
  replayAndWait(std::nullopt);
  EXPECT_EQ(store.replaySession()->folder, second);
}

TEST_F(LiveReplayTest, RenamingTrimsTheNameKeepsTheGoalsAndNeverShowsAnUnsavedName) {
  const QUrl folder = savedSession(QStringLiteral("Old name"));
  replayAndWait(folder);

  for (const auto& [typed, stored] : {std::pair{QStringLiteral("  Cell biology\n"), QStringLiteral("Cell biology")},
                                      std::pair{QStringLiteral("  \n "), QString()}}) {
    controller->renameReplaySession(typed);
    ASSERT_TRUE(store.replaySession()->intent);
    EXPECT_EQ(store.replaySession()->intent->description, stored);
    const auto saved = load(folder);
    ASSERT_TRUE(saved && saved->intent);
    EXPECT_EQ(saved->intent->description, stored);
    EXPECT_EQ(saved->intent->goals, (QStringList{QStringLiteral("recall"), QStringLiteral("practise")}));
    EXPECT_EQ(store.replaySession()->intent->goals, saved->intent->goals);
  }

  controller->renameReplaySession(QStringLiteral("Kept"));
  ASSERT_TRUE(QDir(folder.toLocalFile()).removeRecursively());
  controller->renameReplaySession(QStringLiteral("Lost"));
  EXPECT_TRUE(posted().last().startsWith(QStringLiteral("Couldn't rename session: "))) << posted().last().toStdString();
  EXPECT_EQ(store.replaySession()->intent->description, QStringLiteral("Kept"));
}

TEST_F(LiveReplayTest, ClosingThePanelPausesAndReopeningShowsTheSameReview) {
  replayAndWait(savedSession(QStringLiteral("Closing")));
  store.setVisible(true);
  store.setExpanded(true);
  controller->toggleReplayPlayback();
  play(0.8);

  controller->closePanel();
  EXPECT_FALSE(store.visible());
  EXPECT_FALSE(store.expanded());
  EXPECT_FALSE(store.replayPlaying());
  EXPECT_FALSE(controller->replayTimerRunning());
  EXPECT_FALSE(controller->replayPlayer()->isPlaying());
  play(0.5);
  EXPECT_EQ(store.replayPositionMs(), 800);
  ASSERT_TRUE(store.replaySession());

  controller->toggleReplayPlayback();
  play(0.2);
  EXPECT_EQ(store.replayPositionMs(), 1000);
}

TEST_F(LiveReplayTest, AReviewLoadedDuringARecordingLeavesItsPhaseAlone) {
  const QUrl folder = savedSession(QStringLiteral("Earlier"));
  startListening();
  replayAndWait(folder);
  ASSERT_TRUE(store.replaySession());
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  controller->endReplay(true);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  stopAndWait();
}

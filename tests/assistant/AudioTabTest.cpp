#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "assistant/views/panel/AudioTabView.h"
#include "assistant/views/panel/LiveModeControlsView.h"
#include "live/LiveModeStore.h"
#include "live/views/LivePanelView.h"
#include "support/ManualClockFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace audio_tab {

LiveSessionSummary savedSession(int number, const QString& description, qint64 durationMs = 60000) {
  LiveSessionSummary session;
  session.folder = QUrl::fromLocalFile(QStringLiteral("/sessions/%1").arg(number));
  session.manifest.documentTitle = QStringLiteral("Document %1").arg(number);
  session.manifest.startedAt = QDateTime(QDate(2025, 1, 5), QTime(9, number), QTimeZone::utc());
  session.manifest.durationMs = durationMs;
  session.manifest.status = LiveSessionManifest::Status::stopped;
  if (!description.isNull()) session.intent = LiveSessionIntent{description, {}};
  return session;
}

// The audio tab over a live store of the test's own, its engine calls recorded.
class AudioTabTest : public ManualClockTest {
 protected:
  StudyPanelEnvironment environment() {
    StudyPanelEnvironment made;
    made.live = &live;
    made.clock = &clock;
    made.recentLiveSessions = [this](int limit) {
      ++reads;
      return saved.mid(0, limit);
    };
    made.openOmnibar = [this](const QString& text) { omnibar << text; };
    made.liveActions.start = [this] { calls << "start"; };
    made.liveActions.stop = [this] { calls << "stop"; };
    made.liveActions.replay = [this](const QUrl& folder) { replayed << folder; };
    made.liveActions.toggleCaptureSource = [this](LiveModeStore::CaptureSource source) {
      if (source == LiveModeStore::CaptureSource::microphone) live.setMicrophoneEnabled(!live.microphoneEnabled());
    };
    return made;
  }
  AudioTabView& showTab() {
    tab = std::make_unique<AudioTabView>(environment());
    tab->resize(316, 600);
    tab->show();
    return *tab;
  }
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  LiveModeControlsView& controls() { return *tab->liveControls(); }

  LiveModeStore live;
  QList<LiveSessionSummary> saved;
  int reads = 0;
  QStringList omnibar;
  QStringList calls;
  QList<QUrl> replayed;
  std::unique_ptr<AudioTabView> tab;
};

TEST_F(AudioTabTest, TheNewestFiveSessionsAreListedAndOpenForReview) {
  showTab();
  EXPECT_FALSE(tab->recentList()) << "no saved session: no RECENT LIVE";
  ASSERT_TRUE(tab->browseLink());
  QTest::mouseClick(tab->browseLink(), Qt::LeftButton);
  EXPECT_EQ(omnibar, QStringList{":audio "});

  // The newest is the session still recording: it is no recent one, and the five saved ones show.
  LiveSessionSummary recording = savedSession(0, "Still recording");
  recording.manifest.status = LiveSessionManifest::Status::recording;
  saved = {recording, savedSession(1, "  Cell cycle  ", 3723000), savedSession(2, "   ", 59999),
           savedSession(3, QString())};
  for (int number = 4; number <= 7; ++number) saved << savedSession(number, QStringLiteral("Talk %1").arg(number));
  showTab();
  ASSERT_TRUE(tab->recentList());
  ASSERT_EQ(tab->recentRows().size(), 5);
  const auto title = [this](int row) {
    return tab->recentRows()[row]->findChild<ElidedLabel*>("recentLiveTitleText")->text();
  };
  const auto details = [this](int row) {
    return tab->recentRows()[row]->findChild<ElidedLabel*>("recentLiveDetails")->text();
  };
  EXPECT_EQ(title(0), "Cell cycle");
  EXPECT_EQ(title(1), "Document 2") << "a blank intent shows the document";
  EXPECT_EQ(title(2), "Document 3") << "so does a session without one";
  EXPECT_TRUE(details(0).startsWith("62:03 · ")) << details(0).toStdString();
  EXPECT_TRUE(details(1).startsWith("0:59 · ")) << details(1).toStdString();
  EXPECT_EQ(title(4), "Talk 5");
  QTest::mouseClick(tab->recentRows()[3], Qt::LeftButton);
  EXPECT_EQ(replayed, QList<QUrl>{saved[4].folder});
}

TEST_F(AudioTabTest, OnlyARecordingThatStopsReadsTheListAgain) {
  showTab();
  EXPECT_EQ(tab->loadCount(), 1) << "read when shown";
  const struct {
    LiveModeStore::Phase from;
    LiveModeStore::Phase to;
    int loads;
  } moves[] = {{LiveModeStore::Phase::preparing, LiveModeStore::Phase::idle, 1},
               {LiveModeStore::Phase::replay, LiveModeStore::Phase::idle, 1},
               {LiveModeStore::Phase::recording, LiveModeStore::Phase::idle, 2}};
  for (const auto& move : moves) {
    live.setPhase(move.from);
    live.setPhase(move.to);
    EXPECT_EQ(tab->loadCount(), move.loads);
  }
  saved = {savedSession(1, "Just recorded")};
  live.setPhase(LiveModeStore::Phase::recording);
  live.setPhase(LiveModeStore::Phase::idle);
  ASSERT_EQ(tab->recentRows().size(), 1) << "the session just recorded is listed";
}

TEST_F(AudioTabTest, TheLiveBlockNamesItsStateByTheFirstRowThatApplies) {
  const struct {
    LiveModeStore::Phase phase;
    bool stopping;
    const char* statusLine;
    std::optional<qint64> modelLoad;
    const char* description;
    const char* title;
    const char* status;
    const char* symbol;
  } cases[] = {
      {LiveModeStore::Phase::recording,
       true,
       "",
       {},
       "",
       "Stopping…",
       "Saving transcript and recording…",
       "record.circle.fill"},
      {LiveModeStore::Phase::preparing,
       false,
       "",
       {},
       "",
       "Starting recording",
       "Loading speech model on demand",
       "record.circle.fill"},
      {LiveModeStore::Phase::preparing,
       false,
       "Warming up",
       {},
       "",
       "Starting recording",
       "Warming up",
       "record.circle.fill"},
      {LiveModeStore::Phase::idle,
       false,
       "",
       {},
       "",
       "Live Mode",
       "Start new or review a completed session",
       "dot.radiowaves.left.and.right"},
      {LiveModeStore::Phase::idle, false, "", 812, "", "Live Mode", "Parakeet loaded in 812ms last run",
       "dot.radiowaves.left.and.right"},
      {LiveModeStore::Phase::replay,
       false,
       "",
       {},
       "  \n",
       "Reviewing recording",
       "Completed session loaded for review",
       "checkmark.circle.fill"},
  };
  for (const auto& c : cases) {
    live.setPhase(c.phase);
    live.setIsStopping(c.stopping);
    live.setStatusLine(c.statusLine);
    live.setModelLoadMs(c.modelLoad);
    live.setSessionDescription(c.description);
    EXPECT_EQ(LiveModeControlsView::titleText(live), c.title) << c.title;
    EXPECT_EQ(LiveModeControlsView::statusText(live), c.status) << c.status;
    EXPECT_EQ(LiveModeControlsView::statusSymbol(live), c.symbol) << c.title;
  }
}

TEST_F(AudioTabTest, TheLiveBlocksControlsFollowTheStoreAndCallTheEngine) {
  live.setPhase(LiveModeStore::Phase::recording);
  live.setIsStopping(true);
  showTab();
  EXPECT_EQ(controls().titleLabel()->text(), "Stopping…");
  EXPECT_TRUE(controls().stopSpinner()->isVisible());
  EXPECT_FALSE(controls().startStopSymbol()->isVisible());
  EXPECT_FALSE(controls().startStopButton()->isEnabled());
  EXPECT_EQ(controls().startStopButton()->toolTip(), "Stopping and saving…");
  EXPECT_EQ(controls().stateSymbol()->symbol(), "record.circle.fill");
  EXPECT_EQ(controls().stateSymbol()->currentColor(), Palette::systemRed().current()) << "red while still recording";
  EXPECT_TRUE(controls().livePanel()) << "the compact panel while a session runs";
  ASSERT_TRUE(controls().expandButton());
  EXPECT_EQ(controls().expandButton()->toolTip(), "Expand Live Mode");
  QTest::mouseClick(controls().expandButton(), Qt::LeftButton);
  EXPECT_TRUE(live.expanded());

  live.setIsStopping(false);
  live.setPhase(LiveModeStore::Phase::replay);
  settle();
  EXPECT_FALSE(controls().livePanel());
  EXPECT_FALSE(controls().elapsedLabel()->isVisible());
  EXPECT_EQ(controls().startStopButton()->toolTip(), "Start recording");
  live.setVisible(false);
  QTest::mouseClick(controls().startStopButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{"start"}) << "the replay phase is not running: a new recording starts";
  EXPECT_TRUE(live.visible());

  PlainContentButton* microphone = controls().microphoneToggle();
  EXPECT_EQ(microphone->toolTip(), "Microphone on · click to mute");
  EXPECT_EQ(microphone->accessibleName(), "Microphone: on");
  QTest::mouseClick(microphone, Qt::LeftButton);
  EXPECT_EQ(microphone->toolTip(), "Microphone muted · click to enable");
  EXPECT_EQ(microphone->accessibleName(), "Microphone: muted");
  EXPECT_EQ(microphone->findChild<SymbolGlyph*>()->symbol(), "mic.slash.fill");
  QTest::mouseClick(microphone, Qt::LeftButton);
  EXPECT_EQ(microphone->toolTip(), "Microphone on · click to mute");
  EXPECT_EQ(controls().deviceAudioToggle()->toolTip(), "Device audio on · click to mute");
  EXPECT_EQ(controls().revealFolderButton()->toolTip(), "Reveal Live session folder in File Manager");
}

}  // namespace audio_tab

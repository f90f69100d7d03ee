#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/views/CommandBar.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBar.h"
#include "narration/views/AudioPlayerBarButton.h"
#include "persistence/SettingsStore.h"
#include "support/AudioSignals.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The application's narration actions that the player bar calls, on a real application state.
class NarrationPlayerActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  QString status() const { return state->statusStore->current(); }
  QStringList events() const {
    QStringList messages;
    for (const StatusEvent& event : state->statusStore->events()) messages.prepend(event.message);
    return messages;
  }

  // A saved one-page narration of one chunk of `seconds`, loaded without playing.
  void loadNarration(double seconds) {
    const QString folder = TestEnvironment::home() + QStringLiteral("/narration");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(
        AudioSignals::writeTone(folder + QStringLiteral("/chunk-000.wav"), {.seconds = seconds, .sampleRate = 8000}));
    QFile sync(folder + QStringLiteral("/sync.json"));
    ASSERT_TRUE(sync.open(QIODevice::WriteOnly));
    sync.write(QJsonDocument(
                   QJsonObject{{"synthesisVersion", 7}, {"chunkChars", QJsonArray{40}}, {"chunkPages", QJsonArray{1}}})
                   .toJson());
    sync.close();
    ASSERT_TRUE(state->voice->loadSavedNarration(folder, "Pages", std::nullopt, 1, 1, std::nullopt, 1.0f, false));
    ASSERT_TRUE(state->voiceStore->hasLoadedAudio());
  }

  std::unique_ptr<AppState> state;
};
}  // namespace

TEST_F(NarrationPlayerActionsTest, ARateStepMovesAQuarterWithinItsBoundsAndAlwaysSaysTheRate) {
  loadNarration(2.0);
  const struct {
    float from;
    int step;
    float to;
    const char* message;
  } cases[] = {
      {0.5f, -1, 0.5f, "Voice speed 0.5x"},   {3.0f, 1, 3.0f, "Voice speed 3.0x"},
      {1.0f, 1, 1.25f, "Voice speed 1.25x"},  {1.1f, 1, 1.25f, "Voice speed 1.25x"},
      {1.1f, -1, 0.75f, "Voice speed 0.75x"}, {2.9f, 1, 3.0f, "Voice speed 3.0x"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    // Past the status channel's window for repeated texts.
    advance(1);
    state->voiceStore->setRate(row.from);
    state->adjustAudioRate(row.step);
    EXPECT_FLOAT_EQ(state->voiceStore->rate(), row.to);
    EXPECT_FLOAT_EQ(state->voice->snapshot().rate, row.to) << "the narrator speaks at the stored rate";
    EXPECT_EQ(status(), row.message);
    EXPECT_EQ(events().last(), row.message) << "posted to the history too";
  }
}

TEST_F(NarrationPlayerActionsTest, TheReadingViewAndFollowReportWhatTheyChanged) {
  VoiceStore& voice = *state->voiceStore;
  // Karaoke chosen again only reveals the spoken word; with none there is nothing to say.
  state->statusStore->setCurrent(QStringLiteral("Before"));
  state->setReadingDisplayMode(ReadingDisplayMode::karaoke);
  EXPECT_EQ(status(), "Before");

  voice.setKaraokeAutoFollowEnabled(true);
  state->setReadingDisplayMode(ReadingDisplayMode::orp);
  EXPECT_EQ(voice.displayMode(), ReadingDisplayMode::orp);
  EXPECT_FALSE(voice.karaokeAutoFollowEnabled());
  EXPECT_EQ(events().mid(events().size() - 2), QStringList({"No voice audio loaded", "Reading view: ORP"}));

  // Follow from ORP goes to karaoke first, which closes the speed reader.
  state->ui->setActiveModal(ActiveModal::speedReader);
  advance(1);
  state->toggleKaraokeFollow();
  EXPECT_EQ(voice.displayMode(), ReadingDisplayMode::karaoke);
  EXPECT_TRUE(voice.karaokeAutoFollowEnabled());
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(events().mid(events().size() - 2), QStringList({"Reading view: Karaoke", "Karaoke highlight follow on"}));
  state->toggleKaraokeFollow();
  EXPECT_FALSE(voice.karaokeAutoFollowEnabled());
  EXPECT_EQ(status(), "Karaoke highlight follow off");
}

TEST_F(NarrationPlayerActionsTest, TheSpokenWordEmptiesOncePausedPlaybackHasReachedItsEnd) {
  loadNarration(2.0);
  VoiceStore& voice = *state->voiceStore;
  ASSERT_GT(voice.playbackProgress().duration(), 1.9);

  // ORP shows no highlight but keeps the word.
  voice.setDisplayMode(ReadingDisplayMode::orp);
  voice.setCurrentSpokenWord(QStringLiteral("Ophelia"));
  state->updateKaraokeHighlight();
  EXPECT_EQ(voice.currentSpokenWord(), "Ophelia");

  voice.setDisplayMode(ReadingDisplayMode::karaoke);
  voice.playbackProgress().setCurrentTime(voice.playbackProgress().duration() - 0.2);
  state->updateKaraokeHighlight();
  EXPECT_EQ(voice.currentSpokenWord(), "");
}

TEST_F(NarrationPlayerActionsTest, TheCommandBarShowsThePlayerInItsStripWhileTheVoicePanelIsOpen) {
  QWidget window;
  auto* strip = new CommandBar(*state, &window);
  strip->setGeometry(0, 0, 1100, strip->sizeHint().height());
  window.resize(1100, 100);
  window.show();
  AudioPlayerBar* bar = strip->playerBar();
  EXPECT_FALSE(bar->isVisible());

  // Continuous narration is on unless the reader turned its default off.
  state->playCurrentPageVoice();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->mainButton()->toolTip(),
            "Generate audio for p.1 onward\nCreate narration for p.1 onward.\nShortcut: G");
  state->playCurrentPageVoice();
  EXPECT_FALSE(bar->isVisible());
  state->settings->setNarrationContinuousDefault(false);
  state->playCurrentPageVoice();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->mainButton()->toolTip(), "Generate audio for p.1\nCreate narration for p.1.\nShortcut: G");
  EXPECT_TRUE(strip->rect().contains(bar->geometry())) << "in the strip";
  EXPECT_FALSE(bar->geometry().intersects(strip->rightGroup()->geometry())) << "beside the page and the tools";
  EXPECT_FALSE(bar->geometry().intersects(strip->documentLabel()->geometry()));

  // The bar's own clicks reach the application. With nothing narrated yet the narrator is not
  // told: its empty player would hide the panel.
  bar->plusButton()->click();
  EXPECT_EQ(status(), "Voice speed 1.25x");
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 1.25f);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->rateLabel()->text(), "1.25x");

  state->playCurrentPageVoice();
  EXPECT_FALSE(bar->isVisible());
}

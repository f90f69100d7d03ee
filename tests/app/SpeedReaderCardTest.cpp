#include "NarrationHookLog.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/KeyEvent.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/SpeedReaderControlBar.h"
#include "speed_reader/views/SpeedReaderProgressTrack.h"
#include "speed_reader/views/SpeedReaderView.h"
#include "speed_reader/views/SpeedReaderWordStage.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"
#include "viewer/DocumentViewportController.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A key the bindings name by character only.
constexpr KeyCode noKeyCode = 0xffff;

// The card in a host of the document area's size, over the application state on the manual
// clock, with the narrator and the voice controller stood in for; a ten-page document on page 3.
class SpeedReaderCardTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setNarrationHooks(narration.hooks());
    QStringList pages;
    for (int page = 1; page <= 10; ++page) pages << QStringLiteral("Words of page %1 to read.").arg(page);
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, QStringLiteral("Ten")));
    DocumentViewportController& viewport = DocumentViewportController::shared();
    viewport.setWebView(&web);
    viewport.setWebPageCount(10);
    viewport.updateWebViewport(0.25, 0.2);
    host = std::make_unique<QWidget>();
    host->resize(1200, 800);
  }
  void TearDown() override {
    card.reset();
    host.reset();
    DocumentViewportController::shared().setWebView(nullptr);
    state.reset();
    Palette::setAppearance(Appearance::dark);
    ManualClockTest::TearDown();
  }

  void read(const QString& arguments) {
    state->speedReaderController->start(arguments, state->speedReaderRuntime());
    ASSERT_EQ(state->ui->activeModal(), ActiveModal::speedReader);
  }
  void readText(const QString& text) {
    state->speedReaderController->start(text, QStringLiteral("Selection"), 3, 320, state->speedReaderRuntime());
  }
  // The card as the modal host makes it: a new one, shown.
  void showCard() {
    card = std::make_unique<SpeedReaderView>(*state, host.get());
    card->resize(card->sizeHint());
    host->show();
    card->show();
    ASSERT_TRUE(card->isVisible());
  }
  // Narration audio of these pages as the narrator's snapshot gives it.
  void loadNarration(int first, int last, bool playing) {
    VoicePlaybackSnapshot snapshot;
    snapshot.pageStart = first;
    snapshot.pageEnd = last;
    snapshot.playing = playing;
    state->voiceStore->applySnapshot(snapshot);
  }
  bool press(KeyCode code, const QString& characters, quint64 modifiers = 0) {
    KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = modifiers;
    event.charactersIgnoringModifiers = characters;
    event.characters = characters;
    return state->keymap->handle(event);
  }
  SpeedReaderSession& session() const { return *card->session(); }
  QString status() const { return state->statusStore->current(); }

  NarrationHookLog narration;
  ScriptLogWebView web;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<SpeedReaderView> card;
};

}  // namespace

TEST_F(SpeedReaderCardTest, TheCardTakesItsShareOfTheRoomWithinItsBounds) {
  const QList<std::pair<QSize, QSize>> cases = {
      {{0, 0}, {760, 250}},        {{800, 600}, {760, 250}},   {{1000, 800}, {840, 272}},
      {{2000, 1500}, {1120, 340}}, {{1120, 1000}, {941, 340}},
  };
  for (const auto& [offered, card] : cases) EXPECT_EQ(SpeedReaderView::cardSize(offered), card) << offered.width();
  showCard();
  EXPECT_EQ(card->sizeHint(), QSize(1008, 272)) << "read from the host it sits in";
  host->resize(3000, 3000);
  EXPECT_EQ(card->sizeHint(), QSize(1120, 340));
}

TEST_F(SpeedReaderCardTest, TheHeaderShowsWhatIsReadWhereAndHowLongIsLeft) {
  showCard();
  EXPECT_EQ(card->positionLabel()->text(), "1 / 0") << "no units yet";
  EXPECT_EQ(card->titleLabel()->text(), "Speed Reader · p.1");

  read(QStringLiteral("3"));
  EXPECT_EQ(card->titleLabel()->text(), "Speed Reader · p.3");
  EXPECT_EQ(card->positionLabel()->text(), "1 / 6");
  EXPECT_EQ(card->remainingLabel()->text(), "00:01 remaining");
  EXPECT_EQ(card->playLabel()->text(), "Play");
  session().step(99);
  EXPECT_EQ(card->positionLabel()->text(), "6 / 6") << "never past the count";
  QTest::mouseClick(card->playButton(), Qt::LeftButton);
  EXPECT_EQ(card->playLabel()->text(), "Pause");
  advance(0.2);
  ASSERT_TRUE(session().completed());
  EXPECT_TRUE(card->completionScreen()->isVisibleTo(card.get()));
  EXPECT_EQ(card->completionFigures()->text(), "6 words · 00:00 elapsed · 360 effective wpm");
  QTest::mouseClick(card->readAgainButton(), Qt::LeftButton);
  EXPECT_FALSE(session().completed());
  EXPECT_EQ(card->positionLabel()->text(), "1 / 6");

  QTest::mouseClick(card->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_EQ(status(), "Closed speed reader");
}

TEST_F(SpeedReaderCardTest, PlayAndPauseFollowTheNarrationWhileVoiceSyncIsActive) {
  read(QStringLiteral("3"));
  showCard();
  state->speedReader->setVoiceSyncEnabled(true);
  EXPECT_TRUE(card->voiceSpinner()->isHidden()) << "nothing is being made";
  loadNarration(3, 3, true);
  EXPECT_EQ(card->playLabel()->text(), "Pause");
  EXPECT_FALSE(session().playing());
  narration.calls.clear();
  QTest::mouseClick(card->playButton(), Qt::LeftButton);
  EXPECT_EQ(narration.calls, QStringList({"playback"}));
  loadNarration(3, 3, false);
  EXPECT_EQ(card->playLabel()->text(), "Play");
  EXPECT_EQ(card->voiceGlyph()->symbol(), "speaker.wave.2.fill");
  VoicePlaybackSnapshot generating;
  generating.pageStart = generating.pageEnd = 3;
  generating.generating = true;
  state->voiceStore->applySnapshot(generating);
  EXPECT_FALSE(card->voiceSpinner()->isHidden());
}

TEST_F(SpeedReaderCardTest, TheBackgroundFollowsTheReadersSwitchAndTheInksTheWindow) {
  Palette::setAppearance(Appearance::light);
  state->ui->setIsDarkMode(true);
  showCard();
  EXPECT_EQ(card->background(), QColor::fromRgbF(0, 0, 0, 0.9f));
  EXPECT_EQ(card->positionLabel()->currentColor(), Palette::ink().light);
  EXPECT_EQ(card->remainingLabel()->currentColor(), Palette::mutedInk().light);
  const QImage picture = card->grab().toImage();
  EXPECT_LT(picture.pixelColor(card->width() / 2, 4).lightness(), 40) << "the header band on black";
  state->ui->setIsDarkMode(false);
  EXPECT_EQ(card->background(), Palette::canvas().light);
}

TEST_F(SpeedReaderCardTest, TooltipsNameTheChordsInLinuxNotation) {
  read(QStringLiteral("3"));
  showCard();
  EXPECT_EQ(card->voiceButton()->toolTip(), "Generate narration and read along (G or Ctrl+Alt+Shift+S)");
  EXPECT_EQ(card->continuousButton()->toolTip(), "Continue onto the next page · Ctrl+Alt+C");
  EXPECT_EQ(card->continuousButton()->accessibleName(), "Continuous speed reading");
  EXPECT_EQ(card->continuousButton()->accessibleDescription(), "Off");
  EXPECT_EQ(card->closeButton()->toolTip(), "Close speed reader");
  state->speedReader->setVoiceSyncEnabled(true);
  state->voiceStore->setContinuousEnabled(true);
  EXPECT_EQ(card->voiceButton()->toolTip(),
            "Voice sync on — narration drives the words (G or Ctrl+Alt+Shift+S turns it off)");
  EXPECT_EQ(card->continuousButton()->toolTip(), "Continuous reading on · Ctrl+Alt+C turns it off");
  EXPECT_EQ(card->continuousButton()->accessibleDescription(), "On");
  EXPECT_TRUE(card->continuousButton()->isChecked()) << "narration's flag while voice sync is on";
}

TEST_F(SpeedReaderCardTest, TheRateControlsKeepWithinBoundsAndTheSliderMovesInTens) {
  read(QStringLiteral("3 --wpm 900"));
  showCard();
  SpeedReaderControlBar& bar = *card->controlBar();
  EXPECT_TRUE(bar.voiceStatusBar()->isHidden());
  QTest::mouseClick(bar.fasterButton(), Qt::LeftButton);
  EXPECT_EQ(state->speedReader->wpm(), 900);
  EXPECT_EQ(bar.wpmLabel()->text(), "900");
  state->speedReader->setWpm(120);
  QTest::mouseClick(bar.slowerButton(), Qt::LeftButton);
  EXPECT_EQ(state->speedReader->wpm(), 120);
  QTest::mouseClick(bar.fasterButton(), Qt::LeftButton);
  EXPECT_EQ(state->speedReader->wpm(), 140);

  QSlider& slider = *bar.rateSlider();
  EXPECT_EQ(slider.minimum() * 10, 120);
  EXPECT_EQ(slider.maximum() * 10, 900);
  slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state->speedReader->wpm(), 150);
  slider.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(state->speedReader->wpm(), 900);
  slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state->speedReader->wpm(), 900);
  state->speedReader->setWpm(325);
  EXPECT_EQ(slider.value(), 33) << "shown at the nearest ten";
  EXPECT_EQ(state->speedReader->wpm(), 325) << "showing it writes nothing";
}

TEST_F(SpeedReaderCardTest, WithVoiceSyncTheRateControlsStepTheNarrationByQuarters) {
  read(QStringLiteral("3"));
  showCard();
  state->speedReader->setVoiceSyncEnabled(true);
  SpeedReaderControlBar& bar = *card->controlBar();
  ASSERT_FALSE(bar.voiceStatusBar()->isHidden());
  EXPECT_TRUE(bar.rateStatusBar()->isHidden());
  EXPECT_EQ(bar.voiceRateLabel()->text(), "1.0x");
  EXPECT_TRUE(press(noKeyCode, QStringLiteral("=")));
  EXPECT_EQ(status(), "Voice speed 1.25x");
  EXPECT_EQ(bar.voiceRateLabel()->text(), "1.25x");
  QTest::mouseClick(bar.voiceFasterButton(), Qt::LeftButton);
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 1.5f);
  EXPECT_TRUE(press(noKeyCode, QStringLiteral("-")));
  QTest::mouseClick(bar.voiceSlowerButton(), Qt::LeftButton);
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 1.0f);
  EXPECT_EQ(state->speedReader->wpm(), 320) << "the words per minute stay";

  state->voiceStore->setRate(2.75f);
  press(noKeyCode, QStringLiteral("+"), ModifierFlags::shift);
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 3.0f);
  press(noKeyCode, QStringLiteral("="));
  EXPECT_EQ(status(), "Voice speed 3.0x");
  state->voiceStore->setRate(0.5f);
  press(noKeyCode, QStringLiteral("_"), ModifierFlags::shift);
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 0.5f);
  EXPECT_EQ(status(), "Voice speed 0.5x");

  // The status text: the error first, else the generation's progress.
  VoicePlaybackSnapshot generating;
  generating.pageStart = generating.pageEnd = 3;
  generating.generating = true;
  state->voiceStore->applySnapshot(generating);
  EXPECT_EQ(bar.voiceStatusLabel()->text(), "Generating audio...");
  generating.generationStatus = QStringLiteral("Page 3 · 2 of 5");
  generating.error = QStringLiteral("Voice failed");
  state->voiceStore->applySnapshot(generating);
  EXPECT_EQ(bar.voiceStatusLabel()->text(), "Voice failed");
  EXPECT_EQ(bar.voiceStatusLabel()->currentColor(), Palette::accent());
  generating.error.reset();
  state->voiceStore->applySnapshot(generating);
  EXPECT_EQ(bar.voiceStatusLabel()->text(), "Page 3 · 2 of 5");
}

TEST_F(SpeedReaderCardTest, TheLegendNamesElevenKeysInBothForms) {
  read(QStringLiteral("3"));
  showCard();
  const QStringList labels{"Play", "Faster", "Slower", "Quiz",      "Auto",     "Voice",
                           "Exit", "Back",   "Ahead",  "Prev Page", "Next Page"};
  const auto shown = [this] {
    QStringList texts;
    for (const ToneLabel* label : card->controlBar()->legendLabels()) texts << label->text();
    return texts;
  };
  EXPECT_EQ(shown(), labels);
  state->speedReader->setVoiceSyncEnabled(true);
  EXPECT_EQ(shown(), labels);
  EXPECT_TRUE(card->controlBar()->keyLegend()->isVisibleTo(card.get()));
}

TEST_F(SpeedReaderCardTest, APressOnTheTrackShowsTheUnitUnderIt) {
  readText(QStringList(101, QStringLiteral("word")).join(u' '));
  showCard();
  SpeedReaderProgressTrack& track = *card->progressTrack();
  ASSERT_GT(track.width(), 700);
  QTest::mouseClick(&track, Qt::LeftButton, {}, QPoint(track.width() / 2, 1));
  EXPECT_EQ(session().index(), 50);
  session().step(100);
  QTest::mouseClick(card->playButton(), Qt::LeftButton);
  advance(0.1);
  ASSERT_TRUE(session().completed());
  QTest::mouseClick(&track, Qt::LeftButton, {}, QPoint(0, 1));
  EXPECT_EQ(session().index(), 0);
  EXPECT_FALSE(session().completed());
  EXPECT_FALSE(card->completionScreen()->isVisibleTo(card.get()));

  // A drag moves with the pointer.
  QMouseEvent drag(QEvent::MouseMove, QPointF(track.width() - 1, 1), track.mapToGlobal(QPointF(track.width() - 1, 1)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&track, &drag);
  EXPECT_EQ(session().index(), 100);

  readText(QStringLiteral("alone"));
  const QImage picture = track.grab().toImage();
  for (int x = 0; x < picture.width(); x += 50) {
    EXPECT_NE(picture.pixelColor(x, 0).rgb(), QColor(Palette::accent()).rgb()) << "no fill at x " << x;
  }
}

TEST_F(SpeedReaderCardTest, TheVoiceButtonReusesMatchingNarrationOrReplaysTheSavedPage) {
  read(QStringLiteral("3"));
  loadNarration(3, 3, false);
  showCard();
  narration.calls.clear();
  QTest::mouseClick(card->voiceButton(), Qt::LeftButton);
  EXPECT_EQ(narration.calls, QStringList({"playback"})) << "the paused narration of this page, started";
  EXPECT_TRUE(state->speedReader->voiceSyncEnabled());
  QTest::mouseClick(card->voiceButton(), Qt::LeftButton);
  EXPECT_FALSE(state->speedReader->voiceSyncEnabled());
  EXPECT_EQ(status(), "Voice sync off");

  PersistedVoiceSession saved;
  saved.id = QStringLiteral("page-4");
  narration.saved = saved;
  narration.calls.clear();
  read(QStringLiteral("4"));
  QTest::mouseClick(card->voiceButton(), Qt::LeftButton);
  EXPECT_EQ(narration.calls, QStringList({"saved? 4", "load page-4 replay"}));
}

TEST_F(SpeedReaderCardTest, TheContinuousButtonShowsAndSwitchesNarrationsFlagInVoiceMode) {
  read(QStringLiteral("3"));
  showCard();
  PlainContentButton& button = *card->continuousButton();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(state->speedReader->continuousEnabled());
  EXPECT_TRUE(button.isChecked());
  EXPECT_EQ(status(), "Continuous speed reading on");

  state->speedReader->setVoiceSyncEnabled(true);
  EXPECT_FALSE(button.isChecked()) << "narration's flag, off";
  state->voiceStore->setContinuousEnabled(true);
  EXPECT_TRUE(button.isChecked());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_FALSE(state->voiceStore->continuousEnabled());
  EXPECT_EQ(status(), "Continuous narration off · finishing current page") << "narration's own message";
  EXPECT_FALSE(state->speedReader->continuousEnabled());

  // The key with voice sync off flips the reader's flag and says nothing.
  state->speedReader->setVoiceSyncEnabled(false);
  EXPECT_TRUE(press(KeyCodes::c, QStringLiteral("c"), ModifierFlags::command | ModifierFlags::option));
  EXPECT_TRUE(state->speedReader->continuousEnabled());
  EXPECT_EQ(status(), "Continuous narration off · finishing current page");
  EXPECT_FALSE(press(KeyCodes::c, QStringLiteral("c"))) << "C alone is not the chord";
  EXPECT_TRUE(state->speedReader->continuousEnabled());
}

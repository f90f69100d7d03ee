/*
 * Drives an AudioPlayerBar through its stores and checks what it shows, speaks and asks for. A
 * test changes a store, often through publish, and the bar updates its buttons, tooltips and
 * accessible values in answer. Clicks go the other way and end as named entries in calls; the
 * recorded actions leave the store alone, so a click by itself plays and generates nothing. Time
 * comes from a manual clock, and the easing of the busy glyph from a manual animation driver, so
 * both move only when a test advances them.
 */
#include "app/state/UIStore.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBar.h"
#include "narration/views/AudioPlayerBarButton.h"
#include "persistence/SettingsStore.h"
#include "support/ManualAnimationDriver.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
QString accessible(QWidget* widget, QAccessible::Text text) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  // A missing interface gets a text of its own, so a test that expects an empty value cannot pass
  // because there was nothing to ask.
  return face ? face->text(text) : QStringLiteral("<no interface>");
}
QString spokenValue(QWidget* widget) { return accessible(widget, QAccessible::Value); }

// A bar over a voice store the test sets, whose actions are recorded by name, on the manual clock.
class AudioPlayerBarTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Asks for motion whatever the machine's own setting is, and before the bar is built, since
    // tests below look at a sweeping line and an easing glyph.
    environment.set("TARNWICK_REDUCE_MOTION", "0");
    bar = std::make_unique<AudioPlayerBar>(store, ui, settings, recordingActions(), clock);
  }
  void TearDown() override {
    // The bar goes first, while the clock and the stores it was given still exist.
    bar.reset();
    ManualClockTest::TearDown();
  }

  // Each action appends its name, with its argument if it has one, so calls gives the order across
  // all of them. viewedPageLabel is the exception: it leaves no entry and returns a label.
  AudioPlayerBar::Actions recordingActions() {
    AudioPlayerBar::Actions actions;
    actions.loadAdjacentSession = [this](int direction) { calls << QStringLiteral("adjacent %1").arg(direction); };
    actions.refreshViewportStatus = [this] { calls << "refreshViewportStatus"; };
    actions.togglePlayback = [this] { calls << "togglePlayback"; };
    actions.generateCurrentPageVoice = [this] { calls << "generateCurrentPageVoice"; };
    actions.toggleContinuousNarration = [this] { calls << "toggleContinuousNarration"; };
    actions.toggleKaraokeFollow = [this] { calls << "toggleKaraokeFollow"; };
    actions.setReadingDisplayMode = [this](ReadingDisplayMode mode) {
      calls << QStringLiteral("setReadingDisplayMode ") + readingDisplayModeLabel(mode);
    };
    actions.adjustAudioRate = [this](int step) { calls << QStringLiteral("adjustAudioRate %1").arg(step); };
    actions.updateKaraokeHighlight = [this] { calls << "updateKaraokeHighlight"; };
    actions.clearKaraoke = [this] { calls << "clearKaraoke"; };
    // Reads viewedPage at the time of the call, so a test can move the page after the bar is
    // built.
    actions.viewedPageLabel = [this] { return QStringLiteral("p.%1").arg(viewedPage); };
    return actions;
  }

  // The narrator's state as a snapshot would bring it: shown, with a page narration of
  // `duration` seconds loaded (none when negative).
  void publish(double duration, bool playing = false, bool generating = false,
               std::optional<double> progress = std::nullopt, const QString& status = {}) {
    VoicePlaybackSnapshot snapshot;
    snapshot.visible = true;
    snapshot.generating = generating;
    snapshot.generationProgress = progress;
    snapshot.generationStatus = status;
    snapshot.playing = playing;
    // Negative means no audio, and the snapshot then carries length 0 and no page range. Zero
    // means a narration is loaded but has no length; the page range set below is what tells the
    // two apart.
    snapshot.duration = std::max(duration, 0.0);
    // Carries the current rate over, so that publishing does not reset a rate set by the test.
    snapshot.rate = store.rate();
    if (duration >= 0) snapshot.pageStart = snapshot.pageEnd = viewedPage;
    store.applySnapshot(snapshot);
  }

  QString mainTitle() const { return bar->mainButton()->accessibleName(); }
  // The tooltip has title, detail and shortcut on lines of their own; value(1) is the detail, or
  // an empty string if there is no second line.
  QString mainDetail() const { return bar->mainButton()->toolTip().split(u'\n').value(1); }
  int count(const QString& call) const { return int(calls.count(call)); }

  ScopedEnvironment environment;
  VoiceStore store;
  UIStore ui;
  SettingsStore settings;
  QStringList calls;
  int viewedPage = 3;
  std::unique_ptr<AudioPlayerBar> bar;
};
}  // namespace

TEST_F(AudioPlayerBarTest, NothingShowsWhileThePlayerIsNotVisibleWhateverElseTheStoreHolds) {
  // Sets what would otherwise start the busy glyph, move the highlight or change the title, all
  // while the player is still hidden.
  store.setGenerating(true);
  store.setContinuousEnabled(true);
  store.setTargetSelectionID(QStringLiteral("abc"));
  store.setPlaying(true);
  store.playbackProgress().setCurrentTime(4);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
  EXPECT_EQ(clock.pendingCount(), 0) << "no busy glyph ticks for a hidden bar";

  store.setVisible(true);
  EXPECT_FALSE(bar->isHidden());
  store.setVisible(false);
  EXPECT_TRUE(bar->isHidden());
  // Generation is still on in the store, so it is the hiding that ended the glyph's ticks.
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(AudioPlayerBarTest, AudioOfNoLengthIsNotPlayableAndAClickGenerates) {
  // Zero, not negative: the store reports loaded audio, yet the bar offers to generate because
  // there is nothing to play.
  publish(0);
  ASSERT_TRUE(store.hasLoadedAudio());
  EXPECT_EQ(bar->mainState(), AudioPlayerBar::MainState::generate);
  EXPECT_EQ(bar->mainButton()->symbol(), "waveform.badge.plus");
  EXPECT_EQ(mainTitle(), "Generate audio for p.3");
  bar->mainButton()->click();
  EXPECT_EQ(count("generateCurrentPageVoice"), 1);
  EXPECT_EQ(count("togglePlayback"), 0);
}

TEST_F(AudioPlayerBarTest, PlayableAudioWhileGeneratingPlaysOrPausesWithItsProgressAndNoSpokenValue) {
  publish(12, /*playing*/ true, /*generating*/ true, 0.5);
  EXPECT_EQ(bar->mainState(), AudioPlayerBar::MainState::pause);
  EXPECT_EQ(bar->mainButton()->symbol(), "pause.fill");
  EXPECT_EQ(mainTitle(), "Pause narration");
  EXPECT_EQ(bar->mainButton()->progress(), AudioPlayerBarButton::Progress::determinate);
  // Half of a full line of 30, the width the button reaches at a share of 1.
  EXPECT_DOUBLE_EQ(bar->mainButton()->progressWidth(), 15);
  // While audio can be played the button speaks no percentage, as its title already says what a
  // click does. The line still shows the generation going on behind it.
  EXPECT_EQ(spokenValue(bar->mainButton()), "");
  EXPECT_EQ(bar->shownBusyPhase(), std::nullopt) << "the glyph does not pulse over playable audio";
  bar->mainButton()->click();
  EXPECT_EQ(count("togglePlayback"), 1);

  // Without a known share the line turns indeterminate, while the button stays a play button.
  publish(12, /*playing*/ false, /*generating*/ true);
  EXPECT_EQ(mainTitle(), "Play narration");
  EXPECT_EQ(bar->mainButton()->symbol(), "play.fill");
  EXPECT_EQ(bar->mainButton()->progress(), AudioPlayerBarButton::Progress::indeterminate);
  EXPECT_EQ(spokenValue(bar->mainButton()), "");

  publish(12);
  EXPECT_EQ(bar->mainButton()->progress(), AudioPlayerBarButton::Progress::none) << "no generation, no line";
  EXPECT_EQ(count("generateCurrentPageVoice"), 0);
}

TEST_F(AudioPlayerBarTest, ASelectionTargetIsNeverOnwardAndDisablesTheSavedNarrationButtons) {
  // Continuous mode is on as well, to show that a selection wins over it: the title has no
  // "onward".
  store.setContinuousEnabled(true);
  store.setTargetSelectionID(QStringLiteral("9f3a"));
  publish(-1);
  EXPECT_EQ(mainTitle(), "Generate audio for selection");
  EXPECT_EQ(mainDetail(), "Create narration for selection.");
  EXPECT_FALSE(bar->previousButton()->isEnabled());
  EXPECT_FALSE(bar->nextButton()->isEnabled());
  QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
  QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
  // Checks the recorded calls as well as the disabled state, so a click that got through would be
  // noticed.
  EXPECT_TRUE(calls.filter("adjacent").isEmpty());

  store.setTargetSelectionID(std::nullopt);
  EXPECT_TRUE(bar->previousButton()->isEnabled());
  bar->previousButton()->click();
  bar->nextButton()->click();
  // Starts at the first "adjacent" because earlier store changes may have recorded calls too. The
  // viewport status is refreshed after each move, not once at the end.
  EXPECT_EQ(calls.mid(calls.indexOf("adjacent -1")),
            QStringList({"adjacent -1", "refreshViewportStatus", "adjacent 1", "refreshViewportStatus"}));
}

TEST_F(AudioPlayerBarTest, ContinuousModeGeneratesFromTheViewedPageOnward) {
  viewedPage = 7;
  store.setContinuousEnabled(true);
  publish(-1);
  EXPECT_EQ(mainTitle(), "Generate audio for p.7 onward");
  EXPECT_EQ(mainDetail(), "Create narration for p.7 onward.");
  EXPECT_EQ(bar->mainButton()->toolTip(),
            "Generate audio for p.7 onward\nCreate narration for p.7 onward.\nShortcut: G");

  // The viewed page is read again when the window's page label moves.
  viewedPage = 8;
  // Changing viewedPage alone tells the bar nothing. This signal makes it ask again, and the page
  // in the title comes from viewedPageLabel.
  ui.setViewportPageText(QStringLiteral("8 / 20"));
  EXPECT_EQ(mainTitle(), "Generate audio for p.8 onward");
}

TEST_F(AudioPlayerBarTest, ThePreparingTextTrimsTheStatusOrSaysPreparing) {
  // Nothing but white space counts as no status, so the detail falls back to "Preparing audio".
  publish(-1, false, /*generating*/ true, std::nullopt, QStringLiteral(" \n \t\n"));
  EXPECT_EQ(bar->mainState(), AudioPlayerBar::MainState::stop);
  EXPECT_EQ(mainTitle(), "Stop audio generation");
  EXPECT_EQ(bar->mainButton()->toolTip(),
            "Stop audio generation\nPreparing audio for p.3; click to stop.\nShortcut: G");

  publish(-1, false, true, std::nullopt, QStringLiteral("\n  Synthesizing chunk 2 of 5  \n"));
  // White space around the status is dropped, and the target and the hint to stop are added to it.
  EXPECT_EQ(mainDetail(), "Synthesizing chunk 2 of 5 for p.3; click to stop.");
  bar->mainButton()->click();
  // Start and stop go through the same action; which one is meant depends on whether a generation
  // is running.
  EXPECT_EQ(count("generateCurrentPageVoice"), 1) << "which stops the generation under way";
}

TEST_F(AudioPlayerBarTest, GenerationProgressIsSpokenInWholePercentAndDrawnWithinTheButton) {
  // Spoken text and line treat the share differently. 0.125 is 12.5 percent, spoken rounded as 13,
  // but drawn unrounded as 0.125 x 30 = 3.75. In the same way 0.995 is spoken as 100 percent while
  // the line stops at 29.85, just short of full.
  const struct {
    std::optional<double> progress;
    const char* spoken;
    AudioPlayerBarButton::Progress line;
    double width;
  } cases[] = {
      {0.125, "13 percent", AudioPlayerBarButton::Progress::determinate, 3.75},
      {0.0, "0 percent", AudioPlayerBarButton::Progress::determinate, 0},
      {std::nullopt, "Preparing", AudioPlayerBarButton::Progress::indeterminate, 0},
      {0.995, "100 percent", AudioPlayerBarButton::Progress::determinate, 29.85},
      // A share out of bounds is spoken and drawn within them.
      {1.3, "100 percent", AudioPlayerBarButton::Progress::determinate, 30},
      {-0.2, "0 percent", AudioPlayerBarButton::Progress::determinate, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.spoken);
    // Negative duration: with nothing playable the share is spoken, unlike the case of playable
    // audio above.
    publish(-1, false, /*generating*/ true, row.progress);
    EXPECT_EQ(spokenValue(bar->mainButton()), row.spoken);
    EXPECT_EQ(bar->mainButton()->progress(), row.line);
    EXPECT_DOUBLE_EQ(bar->mainButton()->progressWidth(), row.width);
  }
  // Goes back to an unknown share, since the last row of the table left a known one.
  publish(-1, false, true, std::nullopt);
  EXPECT_TRUE(bar->mainButton()->isProgressAnimating()) << "the indeterminate line sweeps while shown";
  publish(-1, false, true, 0.4);
  EXPECT_FALSE(bar->mainButton()->isProgressAnimating()) << "a known share stands still";
}

TEST_F(AudioPlayerBarTest, TheRateButtonsStepByAQuarterAndTheLabelShowsTheStoredRate) {
  publish(-1);
  EXPECT_EQ(bar->rateLabel()->text(), "1.0x");
  bar->minusButton()->click();
  bar->plusButton()->click();
  // The buttons pass on a direction of -1 or 1 and leave the size of the step to the action.
  EXPECT_EQ(calls.filter("adjustAudioRate"), QStringList({"adjustAudioRate -1", "adjustAudioRate 1"}));
  store.setRate(1.25f);
  // The label follows the store, not the clicks. It keeps one decimal for whole rates and shows
  // the second when it is needed.
  EXPECT_EQ(bar->rateLabel()->text(), "1.25x");
}

TEST_F(AudioPlayerBarTest, TheReadingViewSpeaksTheModeAndTheSpokenWord) {
  publish(10);
  // The spoken word is added in Karaoke mode alone, and only if there is one: an empty word leaves
  // no dangling "current word", and ORP ignores the word it is given.
  const struct {
    ReadingDisplayMode mode;
    const char* word;
    const char* picker;
  } cases[] = {
      {ReadingDisplayMode::karaoke, "Ophelia", "Karaoke, current word Ophelia"},
      {ReadingDisplayMode::karaoke, "", "Karaoke"},
      {ReadingDisplayMode::orp, "Ophelia", "ORP"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.picker);
    store.setDisplayMode(row.mode);
    store.setCurrentSpokenWord(QString::fromUtf8(row.word));
    EXPECT_EQ(spokenValue(bar->readingViewPicker()), row.picker);
    EXPECT_EQ(accessible(bar->readingViewPicker(), QAccessible::Name), "Reading view");
    const bool karaoke = row.mode == ReadingDisplayMode::karaoke;
    // Exactly one segment says "Selected"; the other has an empty value.
    EXPECT_EQ(spokenValue(bar->karaokeSegment()), karaoke ? "Selected" : "");
    EXPECT_EQ(spokenValue(bar->orpSegment()), karaoke ? "" : "Selected");
    // The unselected fill is the surface colour of the current palette at 70 percent, so it is
    // worked out here and not written as a fixed colour.
    const QColor karaokeFill = karaoke ? Palette::accent() : withOpacity(Palette::surface().current(), 0.7);
    EXPECT_EQ(bar->karaokeSegment()->fillColor(), std::optional<QColor>(karaokeFill));
  }
  EXPECT_EQ(accessible(bar->karaokeSegment(), QAccessible::Name), "Karaoke reading view");
  EXPECT_EQ(accessible(bar->orpSegment(), QAccessible::Name), "ORP reading view");

  // The selected segment still asks; the mode action decides what choosing it again means.
  bar->orpSegment()->click();
  store.setDisplayMode(ReadingDisplayMode::karaoke);
  bar->karaokeSegment()->click();
  EXPECT_EQ(calls.filter("setReadingDisplayMode"),
            QStringList({"setReadingDisplayMode ORP", "setReadingDisplayMode Karaoke"}));
}

TEST_F(AudioPlayerBarTest, TheTogglesSayWhatAClickWillDoAndWhetherTheyAreOn) {
  publish(-1);
  // The title names what a click will do, while the accessible value gives the present state. That
  // is why "Turn on" goes with "Off".
  EXPECT_EQ(bar->continuousToggle()->toolTip(),
            "Turn on continuous narration\nGenerate from the current page and continue through following "
            "pages.\nShortcut: Ctrl+Alt+C");
  EXPECT_EQ(spokenValue(bar->continuousToggle()), "Off");
  EXPECT_EQ(accessible(bar->continuousToggle(), QAccessible::Name), "Continuous narration");
  store.setContinuousEnabled(true);
  EXPECT_EQ(bar->continuousToggle()->toolTip(),
            "Turn off continuous narration\nStop generating future pages after the current buffered "
            "audio.\nShortcut: Ctrl+Alt+C");
  EXPECT_EQ(spokenValue(bar->continuousToggle()), "On");
  EXPECT_EQ(bar->continuousToggle()->fillColor(), Palette::accent());

  EXPECT_EQ(bar->followToggle()->symbol(), "location.viewfinder");
  EXPECT_EQ(bar->followToggle()->toolTip(),
            "Turn on karaoke follow\nKeep the spoken word within the middle of the visible page.\nShortcut: "
            "Ctrl+Alt+F");
  EXPECT_EQ(accessible(bar->followToggle(), QAccessible::Name), "Follow karaoke highlight");
  store.setKaraokeAutoFollowEnabled(true);
  EXPECT_EQ(bar->followToggle()->symbol(), "scope");
  EXPECT_EQ(spokenValue(bar->followToggle()), "On");
  EXPECT_EQ(bar->followToggle()->toolTip(),
            "Turn off karaoke follow\nKeep the spoken word within the middle of the visible page.\nShortcut: "
            "Ctrl+Alt+F");
  // Changing to ORP also clears follow in the store, so the title returns to "Turn on" without a
  // click. The detail now says that following would mean a change of view first.
  store.setDisplayMode(ReadingDisplayMode::orp);
  EXPECT_EQ(bar->followToggle()->toolTip(),
            "Turn on karaoke follow\nSwitch to Karaoke view and follow the spoken word.\nShortcut: Ctrl+Alt+F")
      << "ORP turned follow off";

  // Pressed once each, after the store was changed directly several times: those changes must not
  // have been reported as clicks, or the counts would be higher than one.
  bar->continuousToggle()->click();
  bar->followToggle()->click();
  EXPECT_EQ(count("toggleContinuousNarration"), 1);
  EXPECT_EQ(count("toggleKaraokeFollow"), 1);
}

TEST_F(AudioPlayerBarTest, EveryFixedHelpTextNamesItsShortcutInLinuxNotation) {
  publish(-1);
  const struct {
    QWidget* control;
    const char* help;
  } cases[] = {
      {bar->previousButton(), "Load previous narration\nMove to the previous saved audio session.\nShortcut: None"},
      {bar->nextButton(), "Load next narration\nMove to the next saved audio session.\nShortcut: None"},
      {bar->karaokeSegment(),
       "Show Karaoke reading view\nHighlight each word in the document as it is spoken.\nShortcut: Ctrl+Alt+K"},
      {bar->orpSegment(),
       "Show ORP reading view\nShow each spoken word in the focused speed-reader view.\nShortcut: Ctrl+Alt+Shift+S"},
      {bar->minusButton(), "Decrease playback speed\nSlow narration by one quarter-speed step.\nShortcut: -"},
      {bar->plusButton(), "Increase playback speed\nSpeed narration up by one quarter-speed step.\nShortcut: +"},
  };
  // These texts are the same whatever is loaded, in contrast to the main button, whose shortcut is
  // G for generating and Space for playing.
  for (const auto& row : cases) EXPECT_EQ(row.control->toolTip(), row.help);
  publish(30, /*playing*/ true);
  EXPECT_EQ(bar->mainButton()->toolTip(), "Pause narration\nPause the loaded audio.\nShortcut: Space");
  publish(30);
  EXPECT_EQ(bar->mainButton()->toolTip(), "Play narration\nPlay the loaded audio.\nShortcut: Space");
  // Ties the literal above to the helper that joins title, detail and shortcut, so the two cannot
  // drift apart.
  EXPECT_EQ(bar->mainButton()->toolTip(),
            AudioPlayerBar::helpText("Play narration", "Play the loaded audio.", "Space"));
}

TEST_F(AudioPlayerBarTest, FourControlsShowTheirShortcutBadgeWhileCtrlIsHeld) {
  publish(-1);
  // Qt reports children of a hidden window as not visible, so the bar is shown first; otherwise
  // the check on the hints would hold for the wrong reason.
  bar->show();
  QStringList labels;
  for (QWidget* control : std::initializer_list<QWidget*>{bar->continuousToggle(), bar->followToggle(),
                                                          bar->karaokeSegment(), bar->orpSegment()}) {
    // Looks at direct children alone, so a hint has to belong to the control itself and not to
    // something nested in it.
    const auto hints = control->findChildren<ModifierShortcutHint*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_FALSE(hints.first()->isVisible());
    labels << hints.first()->label();
  }
  EXPECT_EQ(labels, QStringList({"Ctrl+Alt+C", "Ctrl+Alt+F", "Ctrl+Alt+K", "Ctrl+Alt+Shift+S"}));
  ui.setCommandKeyHeld(true);
  // Four badges in the whole bar: no other control gains one while the key is held.
  EXPECT_EQ(bar->findChildren<ShortcutHintBadge*>().size(), 4);
  for (ShortcutHintBadge* badge : bar->findChildren<ShortcutHintBadge*>()) EXPECT_TRUE(badge->isShown());
}

TEST_F(AudioPlayerBarTest, TheBusyGlyphShowsThePhaseOfEachRedrawsMoment) {
  // The glyph's easing runs on Qt's animation time and not on the manual clock, so this driver is
  // advanced separately below.
  ManualAnimationDriver frames;
  // To the moment a phase 0 begins: a whole number of 1.5 s since 2001.
  const qint64 sinceReference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(clock.wallNow());
  // Waits for the rest of the current cycle. At 400 ms into it that is 1100 ms; exactly on a
  // boundary the outer remainder turns 1500 into 0, so no full cycle is wasted.
  clock.advance(std::chrono::milliseconds((1500 - sinceReference % 1500) % 1500));
  ASSERT_EQ(AudioPlayerBar::busyPhase(clock.wallNow()), 0);
  ASSERT_EQ(AudioPlayerBar::busyPhase(clock.wallNow().addMSecs(-1)), 2) << "the test starts where phase 0 begins";

  bar->show();
  publish(-1, false, /*generating*/ true);
  // Uses -1 for no phase, which would show up in the list as a value that does not belong there.
  QList<int> shown{bar->shownBusyPhase().value_or(-1)};
  EXPECT_EQ(bar->mainButton()->symbol(), "waveform.path.ecg");
  EXPECT_DOUBLE_EQ(bar->mainButton()->glyphOpacity(), AudioPlayerBar::busyDimmedOpacity) << "phase 0 as it is";
  for (int redraw = 1; redraw < 4; ++redraw) {
    // Three phases share 1.5 s, 0.5 s each. Steps of 0.6 s land at 0.6, 1.2 and 1.8 s, which are
    // phases 1, 2 and, 0.3 s into the next cycle, 0. A count that simply went up by one at each
    // redraw would not be tied to the time in this way.
    advance(0.6);
    shown << bar->shownBusyPhase().value_or(-1);
    if (redraw == 1) {
      // Part of the way through the easing: the scale has left 1 but has not reached its raised
      // value. After 250 ms more it has arrived, and the later rounds use the same 450 ms in one
      // go.
      frames.advance(200);
      EXPECT_GT(bar->mainButton()->glyphScale(), 1.0) << "easing towards phase 1";
      EXPECT_LT(bar->mainButton()->glyphScale(), AudioPlayerBar::busyRaisedScale);
      frames.advance(250);
      EXPECT_DOUBLE_EQ(bar->mainButton()->glyphScale(), AudioPlayerBar::busyRaisedScale);
      EXPECT_DOUBLE_EQ(bar->mainButton()->glyphOpacity(), 1);
    } else {
      frames.advance(450);
    }
  }
  EXPECT_EQ(shown, QList<int>({0, 1, 2, 0}));
  // Back in phase 0 after a full cycle, dimmed and at normal size as at the beginning.
  EXPECT_DOUBLE_EQ(bar->mainButton()->glyphOpacity(), AudioPlayerBar::busyDimmedOpacity);
  EXPECT_DOUBLE_EQ(bar->mainButton()->glyphScale(), 1);

  // Audio arrives: the glyph rests and its ticks end.
  publish(8, /*playing*/ true, /*generating*/ true);
  EXPECT_EQ(bar->shownBusyPhase(), std::nullopt);
  EXPECT_DOUBLE_EQ(bar->mainButton()->glyphOpacity(), 1);
  // Generation still runs here, so it is the playable audio that stops the ticks.
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(AudioPlayerBarTest, WhileShownEachPlaybackEventUpdatesTheHighlightOnceAndHidingClearsIt) {
  // Set while the bar is hidden, so it causes no call of its own. The single update recorded below
  // comes from the bar appearing.
  store.playbackProgress().setCurrentTime(2);
  store.setVisible(true);
  EXPECT_EQ(calls, QStringList({"updateKaraokeHighlight"})) << "the position the bar appears at";

  // The rows run on one store and build on each other: the repeated position needs the 2.4 from
  // the row before, "paused" needs "playing", and the second ORP needs the first. Changing their
  // order changes the expected counts.
  const struct {
    const char* event;
    std::function<void(VoiceStore&)> change;
    int updates;
  } cases[] = {
      {"a new position", [](VoiceStore& s) { s.playbackProgress().setCurrentTime(2.4); }, 1},
      {"the same position", [](VoiceStore& s) { s.playbackProgress().setCurrentTime(2.4); }, 0},
      {"a new length only", [](VoiceStore& s) { s.playbackProgress().setDuration(40); }, 0},
      {"playing", [](VoiceStore& s) { s.setPlaying(true); }, 1},
      {"paused", [](VoiceStore& s) { s.setPlaying(false); }, 1},
      {"ORP", [](VoiceStore& s) { s.setDisplayMode(ReadingDisplayMode::orp); }, 1},
      {"ORP again", [](VoiceStore& s) { s.setDisplayMode(ReadingDisplayMode::orp); }, 0},
      {"a new title", [](VoiceStore& s) { s.setTitle(QStringLiteral("Voice · p.3")); }, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.event);
    const int before = count("updateKaraokeHighlight");
    row.change(store);
    // Compares with the count before the change, so a row is judged by its own updates. Setting a
    // value the store already has must cause none, or the highlight would be worked out again for
    // nothing.
    EXPECT_EQ(count("updateKaraokeHighlight") - before, row.updates);
  }
  // Pausing and switching to ORP update the highlight but do not clear it; that is left to hiding
  // the bar.
  EXPECT_EQ(count("clearKaraoke"), 0);

  calls.clear();
  store.setVisible(false);
  EXPECT_EQ(calls, QStringList({"clearKaraoke"}));
  // A new position and a start of playback, which both caused an update while the bar was shown.
  store.playbackProgress().setCurrentTime(9);
  store.setPlaying(true);
  EXPECT_EQ(calls, QStringList({"clearKaraoke"})) << "no observers while hidden";
}

/*
 * Drives a SpeedReaderSession on a manual clock, with units loaded by the real controller and the
 * narrator replaced by recorded calls and settable answers. A test loads text or pages into the
 * store, calls appear, then advances the clock; ticks move the index by unit durations or, with
 * voice sync, by the share already spoken. What the session asks of the application comes back
 * through hooks, and a hook that starts other pages fills the same store, which begins a new
 * session. Expected times are worked out from 60 seconds over the rate, seen in ticks of 0.02 s.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "speed_reader/PhraseTagger.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStageLayout.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The narrator as the session sees it: what it reports, and what was asked of it.
struct FakeSessionNarrator {
  // Names a page as well as a share of it, so the session can notice that narration has moved to
  // another page; the share below knows no page.
  std::optional<SpeedReaderNarrationPosition> position;
  std::optional<double> share;
  bool loaded = false;
  bool playing = false;
  // Shares from 0 to 1 in the order the session asked for them.
  QList<double> seeks;
  int toggles = 0;
  QList<int> rateSteps;
  bool continuous = false;
};

// Every piece between spaces is a word without tags, so no phrase forms; counts its calls.
class CountingPhraseTagger final : public PhraseTagger {
 public:
  QList<PhraseTaggedWord> words(const QString& text) const override {
    // The interface's method is const, so the counter has to be mutable.
    ++calls;
    QList<PhraseTaggedWord> words;
    qsizetype start = 0;
    for (const QString& piece : text.split(u' ')) {
      words.append(PhraseTaggedWord{TextRange{start, piece.size()}, std::nullopt, std::nullopt});
      // The extra 1 steps over the space that split removed, which keeps the offsets true to the
      // text.
      start += piece.size() + 1;
    }
    return words;
  }
  mutable int calls = 0;
};

SpeedReadWord sessionWord(const QString& raw) { return makeSpeedReadWord(raw, false, 0, 0); }

}  // namespace

// A session over the store that a real controller fills, on the manual clock, with the narrator
// and the application's actions stood in for.
class SpeedReaderSessionTest : public ManualClockTest {
 protected:
  void SetUp() override {
    // The base class prepares the clock first, because the session built at the end of this method
    // runs on it.
    ManualClockTest::SetUp();
    runtime.documents = &documents;
    runtime.speedReader = &store;
    runtime.ui = &ui;
    runtime.status = &status;
    SpeedReaderSessionRuntime hooks;
    hooks.speedReader = &store;
    hooks.documents = &documents;
    hooks.ui = &ui;
    hooks.status = &status;
    hooks.settings = &settings;
    // The hooks capture the fixture, not values, so a test can change the narrator at any time and
    // the session sees it at its next call.
    hooks.narrationPagePosition = [this] { return narrator.position; };
    hooks.spokenFraction = [this] { return narrator.share; };
    hooks.seekNarration = [this](double fraction) { narrator.seeks.append(fraction); };
    hooks.narrationHasLoadedAudio = [this] { return narrator.loaded; };
    hooks.narrationPlaying = [this] { return narrator.playing; };
    hooks.toggleNarration = [this] { ++narrator.toggles; };
    hooks.stepNarrationRate = [this](int step) { narrator.rateSteps.append(step); };
    hooks.toggleContinuousNarration = [this] {
      narrator.continuous = !narrator.continuous;
      // Stands for narration's own message, so a test can tell whether the session writes its own
      // over it.
      status.setCurrent(QStringLiteral("narration's own word"));
    };
    hooks.narrationContinuous = [this] { return narrator.continuous; };
    hooks.goToPage = [this](int page) { shownPages.append(page); };
    // Page starts asked for by the session go through the real controller, so they change the
    // store as in use.
    hooks.startOnPages = [this](const QString& arguments) { controller.start(arguments, runtime); };
    hooks.resumeVoiceSync = [this] { ++voiceSyncResumes; };
    hooks.followNarratedPage = [this](int page) {
      followed.append(page);
      // As the application does: the reader on that page, still synced.
      controller.start(QStringLiteral("%1 --wpm %2").arg(page).arg(store.wpm()), runtime);
      // Has to come after the start, because a start turns voice sync off.
      store.setVoiceSyncEnabled(true);
    };
    hooks.startPassageQuiz = [this](const QString& text, int first, int last, const QString& label) {
      quizzes.append(QStringLiteral("%1|%2-%3|%4").arg(text).arg(first).arg(last).arg(label));
    };
    // Built last, when the hooks are complete.
    session = std::make_unique<SpeedReaderSession>(hooks, clock, &tagger);
  }
  void TearDown() override {
    // The session goes before the base class takes down the clock it runs on.
    session.reset();
    ManualClockTest::TearDown();
  }

  // Text starts give no page markers, and the range is page 1 whatever the label says.
  void readText(const QString& text, int wpm = 320, const QString& label = QStringLiteral("Selection")) {
    controller.start(text, label, 1, wpm, runtime);
  }
  // A document of these pages, read from `arguments` ("1-5").
  void readPages(const QStringList& pages, const QString& arguments) {
    documents.setDriver(std::make_shared<TextPagesDriver>(pages, QStringLiteral("Pages")));
    controller.start(arguments, runtime);
    // A start without words does not open the reader, so this catches a test whose pages hold
    // nothing to read.
    ASSERT_EQ(ui.activeModal(), ActiveModal::speedReader) << status.current().toStdString();
  }
  QString shownRaw() const { return session->currentUnit() ? session->currentUnit()->raw : QString(); }
  // Plays on until the session completes or has turned onto another page (at most a minute).
  void playToTheEnd() {
    const int page = store.rangeStart();
    // 3000 ticks of 0.02 s make the minute. A page turn shows as a new range start, so turning on
    // to page 6 from a range of 1 to 5 ends the loop too.
    for (int tick = 0; tick < 3000 && !session->completed() && store.rangeStart() == page; ++tick) advance(0.02);
  }

  SpeedReaderController controller;
  DocumentStore documents;
  SpeedReaderStore store;
  UIStore ui;
  StatusStore status;
  SettingsStore settings;
  SpeedReaderRuntime runtime;
  FakeSessionNarrator narrator;
  CountingPhraseTagger tagger;
  QList<int> shownPages;
  QList<int> followed;
  QStringList quizzes;
  int voiceSyncResumes = 0;
  std::unique_ptr<SpeedReaderSession> session;
};

TEST_F(SpeedReaderSessionTest, PlayShowsTheNextUnitAfterTheDelayOfTheUnitLeft) {
  // At 320 wpm a word lasts 0.1875 s; a sentence end earns 0.3375 s, spent on the word after it.
  readText(QStringLiteral("Alpha beta. Gamma delta"));
  // Begins the session on the store's units; the session's time runs from here, even before Play.
  session->appear();
  advance(1.0);
  EXPECT_EQ(shownRaw(), "Alpha") << "a session opens paused on its first unit";
  EXPECT_FALSE(session->playing());

  session->togglePlayback();  // at 1.00
  advance(0.02);
  EXPECT_EQ(shownRaw(), "beta.") << "the second unit 0.02 s after Play";
  advance(0.18);  // 1.20: "Alpha" lasts until 1.2075
  EXPECT_EQ(shownRaw(), "beta.");
  advance(0.02);  // 1.22
  EXPECT_EQ(shownRaw(), "Gamma");
  advance(0.32);  // 1.54: "beta." lasts until 1.5575
  EXPECT_EQ(shownRaw(), "Gamma");
  advance(0.02);
  EXPECT_EQ(shownRaw(), "delta");

  // At 1.76 the delay of "Gamma", set at 1.56, has run out at 1.7475. No unit follows, so the
  // session completes and the index stays on the last one.
  advance(0.2);
  EXPECT_TRUE(session->completed());
  EXPECT_FALSE(session->playing());
  EXPECT_EQ(session->index(), 3);
  session->togglePlayback();
  EXPECT_EQ(shownRaw(), "Alpha") << "Play on the completion screen restarts";
  EXPECT_FALSE(session->completed());
  EXPECT_FALSE(session->playing()) << "and stays paused";
}

TEST_F(SpeedReaderSessionTest, PauseAndResumeMidUnitMoveOnSoonAfterAndLeaveThePauseOutOfTheTime) {
  readText(QStringLiteral("one two three four five"));
  session->appear();
  session->togglePlayback();
  advance(0.1);  // "two" shown at 0.02, due to leave at 0.2075
  ASSERT_EQ(shownRaw(), "two");
  // Pausing drops the unit's remaining time: after Play the next unit comes at the first tick, not
  // after the 0.1075 s that were left.
  session->togglePlayback();
  advance(60);
  EXPECT_EQ(shownRaw(), "two");
  EXPECT_DOUBLE_EQ(session->activeElapsedSeconds(), 0.1) << "the time stays at the pause";
  session->togglePlayback();
  advance(0.02);
  EXPECT_EQ(shownRaw(), "three") << "the next unit 0.02 s after resuming";
  EXPECT_DOUBLE_EQ(session->pausedTotal(), 60);
  // 60.12 s have gone by since the session opened, and 60 of them were paused.
  EXPECT_NEAR(session->activeElapsedSeconds(), 0.12, 1e-9);
}

TEST_F(SpeedReaderSessionTest, ARateChangeWhilePlayingTakesEffectFromTheNextDelay) {
  readText(QStringLiteral("one two three four"));
  session->appear();
  session->togglePlayback();
  advance(0.02);  // "two" at 0.02, due at 0.2075 at 320
  // The new rate first counts when "three" appears at 0.22: 60 / 120 = 0.5 s, so the next change
  // is due at 0.72.
  store.setWpm(120);
  advance(0.18);
  EXPECT_EQ(shownRaw(), "two");
  advance(0.02);  // 0.22
  EXPECT_EQ(shownRaw(), "three") << "the delay already set keeps its length";
  advance(0.48);  // 0.70: at 120 wpm "two" holds "three" until 0.72
  EXPECT_EQ(shownRaw(), "three");
  advance(0.02);
  EXPECT_EQ(shownRaw(), "four");
}

TEST_F(SpeedReaderSessionTest, RemainingTimeCountsTheShownUnitAndMinutesGoPastAnHour) {
  const QList<std::tuple<int, int, int, QString>> cases = {
      // units, index, wpm, remaining
      {3, 2, 120, "00:01"},       // the last unit: 0.5 s, rounded away from zero
      {3, 0, 320, "00:01"},       // 0.5625 s
      {7200, 0, 120, "60:00"},    // an hour
      {300, 0, 100, "02:30"},     // a rate below 120 counts as 120
  };
  for (const auto& [count, index, wpm, expected] : cases) {
    // Fills the store directly, without the controller, with the given number of equal four-letter
    // words. None has a pause or a long-word factor, so the remaining time is simply units left
    // times the base.
    store.setWords(QList<SpeedReadWord>(count, sessionWord(QStringLiteral("word"))));
    store.setWpm(wpm);
    session->appear();
    // A step is relative, so it reaches the wanted index because each case begins again at the
    // first unit.
    session->step(index);
    EXPECT_EQ(session->remainingTimeText(), expected) << count << " units at " << index << ", " << wpm << " wpm";
  }
}

TEST_F(SpeedReaderSessionTest, CompletionFiguresCountSourceWordsAndDivideBriefSessionsByOneSecond) {
  // At 900 words a minute a unit lasts about 0.067 s, so all six pass in less than a second.
  readText(QStringLiteral("a b c d e f"), 900);
  session->appear();
  session->togglePlayback();
  playToTheEnd();
  ASSERT_TRUE(session->completed());
  EXPECT_LT(session->activeElapsedSeconds(), 1);
  EXPECT_EQ(session->completedWordCount(), 6);
  EXPECT_EQ(session->elapsedText(), "00:00");
  // Without the floor of one second, a session this short would report a far higher rate.
  EXPECT_EQ(session->effectiveWordsPerMinute(), 360) << "six units over one second";
  advance(30);
  EXPECT_EQ(session->effectiveWordsPerMinute(), 360) << "time on the completion screen does not count";

  // 121 s read: 6 units ÷ 121 s × 60, truncated.
  session->restartSession();
  // The session is not playing yet, but time counts from the restart, so these 121 s belong to it.
  advance(121);
  session->togglePlayback();
  // Goes straight to the sixth and last unit, so playing adds only a few hundredths of a second; 6
  // / 121 × 60 is about 2.97, shown as 2.
  session->step(5);
  playToTheEnd();
  EXPECT_EQ(session->elapsedText(), "02:01");
  EXPECT_EQ(session->effectiveWordsPerMinute(), 2);
}

TEST_F(SpeedReaderSessionTest, EveryStartIsANewSessionEvenOnTheSameTextAndLabel) {
  readText(QStringLiteral("from here to the end of the page"), 320, QStringLiteral("from p.3"));
  session->appear();
  session->togglePlayback();
  advance(0.5);
  ASSERT_GT(session->index(), 0);
  // Text and label will be the same again, so this counter is what tells a new start from the old
  // one.
  const quint64 load = store.loadCount();

  readText(QStringLiteral("from here to the end of the page"), 320, QStringLiteral("from p.3"));
  EXPECT_GT(store.loadCount(), load);
  EXPECT_EQ(session->index(), 0);
  EXPECT_FALSE(session->playing());
  // Clamped to the last unit, which lets the session complete quickly.
  session->step(100);
  session->togglePlayback();
  playToTheEnd();
  ASSERT_TRUE(session->completed());

  readText(QStringLiteral("from here to the end of the page"), 320, QStringLiteral("from p.3"));
  EXPECT_FALSE(session->completed()) << "the completion screen gives way to the new session";
  EXPECT_EQ(session->index(), 0);

  // A failed start is no load: the session stays.
  session->step(2);
  // Blank text makes the controller give up before it writes to the store, so the count of loads
  // does not move.
  readText(QStringLiteral("   "));
  EXPECT_EQ(session->index(), 2);
}

TEST_F(SpeedReaderSessionTest, ContinuousReadingGoesOnAfterTheRangeOverPagesWithoutWordsAndEndsOnTheLast) {
  QStringList pages;
  for (int page = 1; page <= 9; ++page) pages << QStringLiteral("page %1 words").arg(page);
  // The list starts at 0, so entry 6 is page 7.
  pages[6] = QStringLiteral("  \n ");  // page 7
  readPages(pages, QStringLiteral("1-5"));
  store.setContinuousEnabled(true);
  session->appear();
  session->togglePlayback();

  // Returns on the turn to page 6, since the range start goes from 1 to 6.
  playToTheEnd();
  EXPECT_FALSE(session->completed());
  EXPECT_EQ(store.rangeLabel(), "p.6") << "on after the range's last page, not its first";
  EXPECT_EQ(shownPages, QList<int>({6}));
  // The turn is a new load and begins at its first unit, but unlike a start by the user it keeps
  // playing.
  EXPECT_EQ(session->index(), 0);
  EXPECT_TRUE(session->playing()) << "it plays on";
  advance(0.1);
  EXPECT_EQ(shownRaw(), "page") << "once the new units have been up 0.12 s";
  advance(0.02);
  EXPECT_EQ(shownRaw(), "6");

  playToTheEnd();
  EXPECT_EQ(store.rangeLabel(), "p.8") << "page 7 has no words";
  playToTheEnd();
  EXPECT_EQ(store.rangeLabel(), "p.9");
  playToTheEnd();
  EXPECT_TRUE(session->completed()) << "the document's last page ends the session";
  // Lists the pages the viewer was sent to: page 7 was passed over without being shown, and
  // nothing was asked after page 9.
  EXPECT_EQ(shownPages, QList<int>({6, 8, 9}));
}

TEST_F(SpeedReaderSessionTest, ContinuousReadingEndsWhenOnlyPagesWithoutWordsFollow) {
  // Both later pages are blank, one empty and one a single space, so the search for words runs off
  // the end of the document.
  readPages({QStringLiteral("first page"), QStringLiteral(""), QStringLiteral(" ")}, QStringLiteral("1"));
  store.setContinuousEnabled(true);
  session->appear();
  session->togglePlayback();
  playToTheEnd();
  EXPECT_TRUE(session->completed());
  EXPECT_EQ(store.rangeLabel(), "p.1");
  // The search comes before the turn, so the viewer is not moved when it finds nothing.
  EXPECT_TRUE(shownPages.isEmpty());
}

TEST_F(SpeedReaderSessionTest, WithVoiceSyncTheTimerNeverTurnsThePage) {
  readPages({QStringLiteral("one two"), QStringLiteral("three four")}, QStringLiteral("1"));
  store.setContinuousEnabled(true);
  store.setVoiceSyncEnabled(true);  // narration reports nothing yet: the timer plays
  session->appear();
  session->togglePlayback();
  playToTheEnd();
  // Continuous reading is on and page 2 has words, yet the session ends here: with voice sync,
  // turning the page is left to narration.
  EXPECT_TRUE(session->completed());
  EXPECT_EQ(store.rangeLabel(), "p.1");
}

TEST_F(SpeedReaderSessionTest, TheSpokenSharePicksTheUnitAndTheEndOfNarrationCompletes) {
  // A unit weighs its letters plus one, 9 in all, so the units end at 2/9, 5/9 and 9/9 of the
  // narration.
  readText(QStringLiteral("a bb ccc"));  // weights 2, 3, 4
  store.setVoiceSyncEnabled(true);
  narrator.loaded = true;
  narrator.playing = true;
  session->appear();
  // 0.3 lies between 2/9 (0.22) and 5/9 (0.56), which is the second unit.
  narrator.share = 0.3;
  advance(0.02);
  EXPECT_EQ(session->index(), 1);
  EXPECT_EQ(session->syncCumWeights(), QList<double>({2.0 / 9, 5.0 / 9, 1.0}));

  // A full share is not enough to complete: the narrator must also have stopped, as the two ticks
  // below show one after the other.
  narrator.share = 1.0;
  advance(0.02);
  EXPECT_FALSE(session->completed()) << "still playing";
  narrator.playing = false;
  advance(0.02);
  EXPECT_TRUE(session->completed());
  EXPECT_EQ(session->index(), 2);

  narrator.share = 0.1;
  advance(0.02);
  EXPECT_FALSE(session->completed()) << "narration moved back";
  EXPECT_EQ(session->index(), 0);

  // Play and pause act on the narration, and a step seeks it to the unit's start.
  session->togglePlayback();
  EXPECT_EQ(narrator.toggles, 1);
  EXPECT_FALSE(session->playing());
  narrator.share.reset();  // nothing spoken to follow: the step stands
  session->step(2);
  // The third unit starts where the second ends, at 5/9.
  EXPECT_EQ(narrator.seeks, QList<double>({5.0 / 9}));
  EXPECT_FALSE(session->isPlaybackActive()) << "Play/Pause shows the narration's state";
  narrator.playing = true;
  EXPECT_TRUE(session->isPlaybackActive());
}

TEST_F(SpeedReaderSessionTest, NarrationOnAnotherPageAsksForItOnceAndThenFollowsItsPosition) {
  readPages({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("a bb ccc"), QStringLiteral("d ee fff")},
            QStringLiteral("3"));
  store.setVoiceSyncEnabled(true);
  narrator.loaded = true;
  narrator.playing = true;
  session->appear();
  // The position is on the loaded page, so its share picks the unit at once: 0.6 is past 5/9.
  narrator.position = SpeedReaderNarrationPosition{3, 0.6};
  advance(0.02);
  EXPECT_EQ(session->index(), 2);

  narrator.position = SpeedReaderNarrationPosition{4, 0.3};
  // Two ticks in a row without the clock moving: the first notes page 4 as pending, and the second
  // must not ask for it again.
  session->handleTick(clock.now());
  session->handleTick(clock.now());
  EXPECT_EQ(session->pendingVoicePage(), 4);
  EXPECT_TRUE(followed.isEmpty()) << "the hand-off waits for the next turn";
  // Lets the waiting hand-off run. The hook loads page 4 and turns voice sync back on, and the
  // next ticks apply the share of 0.3 to the new units, which have the same weights.
  advance(0.1);
  EXPECT_EQ(followed, QList<int>({4})) << "asked once";
  EXPECT_EQ(store.rangeLabel(), "p.4");
  EXPECT_EQ(session->index(), 1) << "the new page follows the position";
  // Has to be cleared once the page is loaded, so that a later move of the narration can be asked
  // for again.
  EXPECT_FALSE(session->pendingVoicePage());
}

TEST_F(SpeedReaderSessionTest, NarrationTableMapsSharesToUnitsAndBack) {
  readText(QStringLiteral("a bb ccc"));
  session->appear();
  session->rebuildSyncWeights();
  // A unit owns its upper border, so exactly 2/9 is still the first. Shares outside 0 to 1 land on
  // the first or last unit.
  const QList<std::pair<double, int>> shares = {{0.2, 0}, {2.0 / 9, 0}, {0.3, 1}, {0.99, 2}, {1.5, 2}, {-1, 0}};
  for (const auto& [share, unit] : shares) EXPECT_EQ(session->unitIndexForNarrationFraction(share), unit) << share;
  EXPECT_DOUBLE_EQ(session->narrationFractionForUnit(0), 0);
  EXPECT_DOUBLE_EQ(session->narrationFractionForUnit(2), 5.0 / 9);
  // An index past the end counts as the last unit.
  EXPECT_DOUBLE_EQ(session->narrationFractionForUnit(9), 5.0 / 9);

  // One unit holds the whole narration: it ends at 1.0 and starts at 0.
  readText(QStringLiteral("alone"));
  session->rebuildSyncWeights();
  EXPECT_EQ(session->syncCumWeights(), QList<double>({1.0}));
  EXPECT_EQ(session->unitIndexForNarrationFraction(0.9), 0);
  EXPECT_DOUBLE_EQ(session->narrationFractionForUnit(0), 0);
}

TEST_F(SpeedReaderSessionTest, StepsClampClearCompletionAndHoldTheTimerBriefly) {
  readText(QStringLiteral("one two three four five six seven eight"));
  session->appear();
  session->step(3);
  session->step(-5);
  EXPECT_EQ(session->index(), 0);
  session->togglePlayback();
  playToTheEnd();
  ASSERT_TRUE(session->completed());
  session->step(-5);
  // Completion left the index on 7, and 7 - 5 = 2.
  EXPECT_EQ(session->index(), 2);
  EXPECT_FALSE(session->completed());
  // The timer is put off by 30 ms after a step, longer than the 20 ms tick, so play does not move
  // on at the very next tick.
  EXPECT_EQ(session->nextTickAt(), clock.now() + std::chrono::milliseconds(30));
  session->step(5);
  session->step(5);
  EXPECT_EQ(session->index(), 7);
  EXPECT_FALSE(session->playing()) << "a step leaves play as it was";
  // Without voice sync a step does not reach the narrator.
  EXPECT_TRUE(narrator.seeks.isEmpty());
}

TEST_F(SpeedReaderSessionTest, PageStepsCountFromTheRangeStartWithinTheDocument) {
  const QStringList pages = {QStringLiteral("p one"),  QStringLiteral("p two"),  QStringLiteral("p three"),
                             QStringLiteral("p four"), QStringLiteral("p five"), QStringLiteral("p six")};
  readPages(pages, QStringLiteral("1-5"));
  session->appear();
  // 1 - 1 is clamped to page 1. The range 1 to 5 is not page 1 alone, so it is still loaded anew.
  session->stepPage(-1);
  EXPECT_EQ(store.rangeLabel(), "p.1") << "a range stepped back restarts on its first page alone";
  session->stepPage(-1);
  EXPECT_EQ(shownPages, QList<int>({1})) << "already the only page loaded";

  readPages(pages, QStringLiteral("1-5 --wpm 400"));
  // Counted from the range's start, 1 + 1 = 2, and not from its end, which would give page 6.
  session->stepPage(1);
  EXPECT_EQ(store.rangeLabel(), "p.2");
  EXPECT_EQ(store.wpm(), 400) << "at the same rate";

  readPages(pages, QStringLiteral("6"));
  shownPages.clear();
  // Clamped to 6, which is already the single page loaded, so neither the viewer nor the store is
  // touched.
  session->stepPage(1);
  EXPECT_EQ(store.rangeLabel(), "p.6") << "the document's last page";
  EXPECT_TRUE(shownPages.isEmpty());
  EXPECT_EQ(voiceSyncResumes, 0);

  // Voice sync carries over: the new page stays synced and narration is asked to follow.
  store.setVoiceSyncEnabled(true);
  session->stepPage(-2);
  EXPECT_EQ(store.rangeLabel(), "p.4");
  // The start itself turns voice sync off, so the session has to turn it on again after loading
  // the page.
  EXPECT_TRUE(store.voiceSyncEnabled());
  EXPECT_EQ(voiceSyncResumes, 1);
}

TEST_F(SpeedReaderSessionTest, TheDisplayUnitsAreDerivedOncePerLoadAndMode) {
  settings.setOrpAutoModeEnabled(true);
  readPages({QStringLiteral("one two three"), QStringLiteral("four five")}, QStringLiteral("1-2"));
  session->appear();
  EXPECT_TRUE(store.autoMode()) << "taken from the setting on showing";
  // Three words, a marker and two words. This tagger gives no tags, so grouping joins nothing and
  // both modes show six units.
  EXPECT_EQ(session->displayUnits().size(), 6);
  // Tagging is the costly part; the count taken here must stay the same through ticks, playing and
  // time queries.
  const int derived = tagger.calls;
  EXPECT_EQ(derived, 2) << "one tagging per page";
  advance(1.0);  // fifty ticks, none due
  session->togglePlayback();
  advance(0.5);
  EXPECT_GT(session->index(), 0);
  (void)session->remainingTimeText();
  EXPECT_EQ(tagger.calls, derived);

  store.setAutoMode(false);
  // Ungrouped units need no tagger, so this adds no calls.
  EXPECT_EQ(session->displayUnits().size(), 6);
  store.setAutoMode(true);
  (void)session->displayUnits();
  EXPECT_EQ(tagger.calls, derived + 2) << "switched back: derived again";
  readPages({QStringLiteral("six")}, QStringLiteral("1"));
  EXPECT_EQ(shownRaw(), "six");

  // The remaining time counts the source words a grouped unit stands for.
  store.setWords({makeSpeedReadWord(QStringLiteral("the old man"), false, 0, 2), pageBoundaryMarker(3),
                  makeSpeedReadWord(QStringLiteral("sea"), false, 3, 3)});
  store.setWpm(120);
  // The phrase covers indexes 0 to 2 and "sea" index 3, which makes four; the marker stands for no
  // word.
  EXPECT_EQ(session->completedWordCount(), 4);
  EXPECT_EQ(session->remainingTimeText(), "00:03")
      << "two words a unit on average, over three units at two words a second";
}

TEST_F(SpeedReaderSessionTest, ElapsedTimeStopsAtThePauseAndAtCompletion) {
  readText(QStringList(100, QStringLiteral("word")).join(u' '));
  session->appear();
  EXPECT_DOUBLE_EQ(session->activeElapsedSeconds(), 0);
  // Waiting before the first Play counts as session time, unlike a pause made after it.
  advance(60);
  // Play and pause at the same moment: the pause begins at 60 s, with no playing time added.
  session->togglePlayback();
  session->togglePlayback();
  advance(600);
  EXPECT_DOUBLE_EQ(session->activeElapsedSeconds(), 60) << "the pause lasts, the time does not";
  session->togglePlayback();
  advance(5);
  session->togglePlayback();
  EXPECT_DOUBLE_EQ(session->activeElapsedSeconds(), 65);
  advance(3);
  session->togglePlayback();
  // Jumps to the last of the hundred units. The step holds the timer for 30 ms, so the tick at
  // 0.04 s completes the session, which gives the 65.04 below.
  session->step(99);
  playToTheEnd();
  ASSERT_TRUE(session->completed());
  const double atCompletion = session->activeElapsedSeconds();
  EXPECT_NEAR(atCompletion, 65.04, 1e-6) << "668.04 s in, 603 s of them paused";
  advance(100);
  EXPECT_DOUBLE_EQ(session->activeElapsedSeconds(), atCompletion);
}

TEST_F(SpeedReaderSessionTest, CloseReportsAndThePassageQuizTakesTheTrimmedText) {
  readText(QStringLiteral("A passage"), 320, QStringLiteral("region p.4"));
  // Replaces the text the start stored, so that the quiz is seen to take the store's text and
  // range, not the units.
  store.setSourceText(QStringLiteral("  A passage to quiz.\n"));
  store.setRangeStart(4);
  store.setRangeEnd(4);
  session->appear();
  session->quizThisPassage();
  EXPECT_EQ(quizzes, QStringList({"A passage to quiz.|4-4|region p.4"}));
  store.setSourceText(QStringLiteral(" \n "));
  session->quizThisPassage();
  EXPECT_EQ(quizzes.size(), 1) << "a blank passage asks for nothing";

  // Closing only clears the modal and reports; the store and the index are left alone.
  session->closeReader();
  EXPECT_FALSE(ui.activeModal());
  EXPECT_EQ(status.current(), "Closed speed reader");
  EXPECT_EQ(shownRaw(), "A") << "the session stays as it was";
}

TEST(SpeedReaderPercentile, PicksTheRoundedPositionOfASortedList) {
  // The position is the share of the last index: 3 × 0.97 = 2.91 rounds to 3, the fourth value. A
  // share above 1 is held to the end, and an empty list gives 0.
  EXPECT_EQ(percentileValue({1, 2, 3, 4}, 0.97), 4);
  EXPECT_EQ(percentileValue({5}, 0.97), 5);
  EXPECT_EQ(percentileValue({}, 0.97), 0);
  EXPECT_EQ(percentileValue({1, 2, 3}, 0.25), 2) << "position 0.5 rounds away from zero";
  EXPECT_EQ(percentileValue({1, 2, 3}, 2.0), 3);
}

TEST_F(SpeedReaderSessionTest, RateStepsStayWithinTheirBoundsAndMoveTheVoiceWithVoiceSync) {
  readText(QStringLiteral("one two"));
  session->appear();
  // The result is clamped to 120 to 900, so 890 + 20 stops at 900.
  const QList<std::tuple<int, int, int>> cases = {
      {320, 20, 340}, {900, 20, 900}, {890, 20, 900}, {120, -20, 120}, {130, -20, 120}};
  for (const auto& [from, by, to] : cases) {
    store.setWpm(from);
    session->adjustRate(by);
    EXPECT_EQ(store.wpm(), to) << from << " by " << by;
  }
  store.setVoiceSyncEnabled(true);
  store.setWpm(320);
  session->adjustRate(20);
  session->adjustRate(-20);
  session->adjustRate(0);
  // The narrator gets a direction and not the amount: 20 becomes 1, and the store's rate is left
  // as it was.
  EXPECT_EQ(narrator.rateSteps, QList<int>({1, -1, -1})) << "a delta below 1 steps down";
  EXPECT_EQ(store.wpm(), 320);
}

TEST_F(SpeedReaderSessionTest, TheTrackShowsTheShareReadAndAPressShowsTheUnitUnderIt) {
  session->appear();
  EXPECT_EQ(session->progressFraction(), 0) << "no units";
  // With no units there is nothing to pick, and the index must stay 0.
  session->seek(50, 100);
  EXPECT_EQ(session->index(), 0);

  // With 101 units the last index is 100, so a press in the middle, 200 of 400, gives 0.5 × 100 =
  // 50.
  store.setWords(QList<SpeedReadWord>(101, sessionWord(QStringLiteral("word"))));
  session->seek(200, 400);
  EXPECT_EQ(session->index(), 50);
  EXPECT_DOUBLE_EQ(session->progressFraction(), 0.5);
  // A press beyond the track's end counts as its end.
  session->seek(500, 400);
  EXPECT_EQ(session->index(), 100);
  session->togglePlayback();
  playToTheEnd();
  ASSERT_TRUE(session->completed());
  session->seek(0, 400);
  EXPECT_EQ(session->index(), 0);
  EXPECT_FALSE(session->completed()) << "the completion screen gives way";
  EXPECT_FALSE(session->playing()) << "play or pause stays as it was";
  // Has to be caught before the division of the position by the width.
  session->seek(300, 0);
  EXPECT_EQ(session->index(), 0) << "a track without width does nothing";

  store.setVoiceSyncEnabled(true);
  narrator.loaded = true;
  session->seek(400, 400);
  EXPECT_EQ(narrator.seeks.size(), 1) << "narration is sought to the unit";

  store.setWords({sessionWord(QStringLiteral("alone"))});
  // The share is the index over the last index, which is 0 here, so a single unit needs its own
  // answer.
  EXPECT_EQ(session->progressFraction(), 0) << "one unit leaves the track empty";
}

TEST_F(SpeedReaderSessionTest, ContinuousTogglesFlipTheReadersFlagOrNarrationsByMode) {
  readText(QStringLiteral("one two"));
  session->appear();
  // The key's toggle changes the flag silently; the button's toggle below also reports it.
  session->toggleContinuous();
  EXPECT_TRUE(store.continuousEnabled());
  EXPECT_EQ(status.current(), "Speed reader ready (2 words)") << "the key says nothing";
  session->toggleContinuousReading();
  EXPECT_FALSE(store.continuousEnabled());
  EXPECT_EQ(status.current(), "Continuous speed reading off");
  session->toggleContinuousReading();
  EXPECT_EQ(status.current(), "Continuous speed reading on");
  EXPECT_TRUE(session->continuousShown());

  // With voice sync on the button shows and switches narration's flag; the reader's copies it.
  store.setVoiceSyncEnabled(true);
  // The reader's own flag is still on, so the false can come only from narration.
  EXPECT_FALSE(session->continuousShown());
  session->toggleContinuousReading();
  EXPECT_TRUE(narrator.continuous);
  // With voice sync the session adds no message of its own, so narration's stays in the status.
  EXPECT_EQ(status.current(), "narration's own word");
  session->toggleContinuousReading();
  // Narration is off again after two switches, and the reader's flag has followed it.
  EXPECT_FALSE(store.continuousEnabled());
  session->toggleContinuous();
  EXPECT_TRUE(store.continuousEnabled());
  // From here the button shows the reader's own flag again, which is why that flag has to be kept
  // in step while the voice leads.
  store.setVoiceSyncEnabled(false);
  EXPECT_TRUE(session->continuousShown()) << "continuous turned on with the voice stays on for the timer";
}

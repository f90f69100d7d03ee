/*
 * Drives the speed reader and its voice sync through AppState and checks the reader, the
 * narration, the quiz and the status line. The fixture hooks a log into the narration calls, so
 * playback, lookups of saved sessions, generation, speech and seeks appear as strings in
 * narration.calls. A test typically gives the voice store a state with loadNarration, empties the
 * log, makes a call and compares the strings in order. The log has to be emptied before the call
 * under test, or entries of earlier steps would be compared too.
 */
#include "NarrationHookLog.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "quiz/QuizStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"
#include "viewer/DocumentViewportController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The speed reader paced by narration, on a ten-page document shown at page 3, with the narrator
// and the voice controller stood in for.
class VoiceSyncedSpeedReaderTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setNarrationHooks(narration.hooks());
    QStringList pages;
    for (int page = 1; page <= 10; ++page) pages << QStringLiteral("Words of page %1 to read.").arg(page);
    // Page 2 gets its own sentence, so the selection test can find a phrase that stands nowhere
    // else and starts in mid-page.
    pages[1] = QStringLiteral("Before it the red fox runs far.");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, QStringLiteral("Ten")));
    DocumentViewportController& viewport = DocumentViewportController::shared();
    viewport.setWebView(&web);
    viewport.setWebPageCount(10);
    viewport.updateWebViewport(0.25, 0.2);
    // A failed assertion here makes the test body be skipped, so no test runs from another
    // starting page.
    ASSERT_EQ(viewport.currentPageNumber(), 3);
  }
  void TearDown() override {
    // The viewport controller is shared and outlives the fixture, so it must let go of web before
    // that member is destroyed.
    DocumentViewportController::shared().setWebView(nullptr);
    state.reset();
    ManualClockTest::TearDown();
  }

  // What the narrator holds, as its snapshot gives it.
  void loadNarration(std::optional<int> start, std::optional<int> end, bool playing = false,
                     std::optional<QString> selection = std::nullopt) {
    // A selection ID marks the audio as that of a selection; without one the start and end pages
    // say what is loaded.
    VoicePlaybackSnapshot snapshot;
    snapshot.pageStart = start;
    snapshot.pageEnd = end;
    snapshot.selectionID = selection;
    snapshot.playing = playing;
    state->voiceStore->applySnapshot(snapshot);
  }
  void openReader(const QString& arguments) {
    state->speedReaderController->start(arguments, state->speedReaderRuntime());
    ASSERT_TRUE(readerShown());
    // Drops what opening the reader logged, so a test sees the calls made after it.
    narration.calls.clear();
  }
  bool readerShown() const { return state->ui->activeModal() == ActiveModal::speedReader; }
  QString status() const { return state->statusStore->current(); }

  // Declared before state, so the log and the web view are destroyed after the AppState that was
  // given the hooks.
  NarrationHookLog narration;
  ScriptLogWebView web;
  std::unique_ptr<AppState> state;
};

TEST_F(VoiceSyncedSpeedReaderTest, TheToggleOpensTheReaderOnTheCurrentPageSyncedAndTurnsSyncOffAlone) {
  SpeedReaderStore& reader = *state->speedReader;
  state->toggleVoiceSyncedSpeedReader();
  ASSERT_TRUE(readerShown());
  EXPECT_EQ(reader.rangeStart(), 3);
  EXPECT_EQ(reader.rangeEnd(), 3);
  EXPECT_TRUE(reader.voiceSyncEnabled());
  EXPECT_EQ(state->voiceStore->displayMode(), ReadingDisplayMode::orp);
  EXPECT_EQ(status(), "Voice-synced speed reader");
  EXPECT_EQ(narration.calls, QStringList({"saved? 3", "voice 3"})) << "no saved narration: page 3 is generated";

  // On again: off only, the reader stays, the playing voice pauses.
  loadNarration(3, 3, true);
  // The log has the same entry, "playback", for a pause and a resume, so the playing flag loaded
  // just before tells which one the toggle caused.
  narration.calls.clear();
  state->toggleVoiceSyncedSpeedReader();
  EXPECT_TRUE(readerShown());
  EXPECT_FALSE(reader.voiceSyncEnabled());
  EXPECT_EQ(status(), "Voice sync off");
  EXPECT_EQ(narration.calls, QStringList({"playback"}));

  // Off with nothing playing leaves playback alone; the toggle then turns sync on in place.
  loadNarration(3, 3, false);
  narration.calls.clear();
  state->turnOffVoiceSync();
  EXPECT_TRUE(narration.calls.isEmpty());
  state->toggleVoiceSyncedSpeedReader();
  EXPECT_TRUE(reader.voiceSyncEnabled());
  EXPECT_EQ(narration.calls, QStringList({"playback"})) << "the paused audio of page 3 resumes";
}

// Each row opens the reader on its pages, loads a narration and then starts sync. Audio counts as
// matching when both ends agree and it is no selection: 3-5 against 3-5 resumes, 3-4 does not.
// Without a match, a single page is first looked up among the saved narrations, while a range such
// as 3-5 is generated without a lookup.
TEST_F(VoiceSyncedSpeedReaderTest, SyncPlaysMatchingPageAudioElseReplaysOrGeneratesTheReadersPages) {
  PersistedVoiceSession saved;
  saved.id = QStringLiteral("saved-7");
  const struct {
    const char* name;
    QString reader;
    std::optional<int> loadedStart;
    std::optional<int> loadedEnd;
    bool playing;
    std::optional<QString> selection;
    bool hasSaved;
    QStringList calls;
  } cases[] = {
      {"the same pages, paused: resumed", "3-5", 3, 5, false, std::nullopt, false, {"playback"}},
      {"the same pages, playing: left playing", "3-5", 3, 5, true, std::nullopt, false, {}},
      {"fewer pages: the reader's generated", "3-5", 3, 4, false, std::nullopt, false, {"voice 3-5"}},
      {"a selection never matches pages", "3-5", 3, 5, false, "abc", false, {"voice 3-5"}},
      {"one page with saved narration: replayed",
       "7",
       std::nullopt,
       std::nullopt,
       false,
       std::nullopt,
       true,
       {"saved? 7", "load saved-7 replay"}},
      {"one page without: generated", "7", 6, 6, false, std::nullopt, false, {"saved? 7", "voice 7"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    openReader(row.reader);
    loadNarration(row.loadedStart, row.loadedEnd, row.playing, row.selection);
    // Set in every row, because the log object is shared and the answer of an earlier row would
    // otherwise stay in force.
    narration.saved = row.hasSaved ? std::optional(saved) : std::nullopt;
    state->startVoiceSyncInSpeedReader();
    EXPECT_EQ(narration.calls, row.calls);
    EXPECT_TRUE(state->speedReader->voiceSyncEnabled());
  }
}

TEST_F(VoiceSyncedSpeedReaderTest, ASelectionReaderNarratesItsOwnTextFoundInTheDocument) {
  // The web selection stands on page 2 though the view shows page 3.
  state->speedReadFromSelection(QStringLiteral("  the RED fox\n"), 3);
  ASSERT_TRUE(readerShown());
  SpeedReaderStore& reader = *state->speedReader;
  // The match ignores case and the blanks around the selection, and the reader takes the
  // document's own wording from there to the end of page 2.
  EXPECT_EQ(reader.sourceText(), "the red fox runs far.");
  EXPECT_EQ(reader.rangeLabel(), "from p.2");
  EXPECT_EQ(reader.wpm(), 320);
  EXPECT_TRUE(reader.continuousEnabled());
  EXPECT_EQ(status(), "Speed reading from selection on p.2");

  // The reader is already open with sync off, so this turns sync on in place. The voice speaks the
  // reader's text from the found phrase on, instead of generating the whole of page 2.
  state->toggleVoiceSyncedSpeedReader();
  EXPECT_EQ(narration.calls, QStringList({"speak the red fox runs far. p2"}));

  // A text the document does not hold is read as it was selected.
  state->speedReadFromSelection(QStringLiteral("words nowhere"), 4);
  EXPECT_EQ(reader.sourceText(), "words nowhere");
  // With no match the page passed in, 4, is kept for the label.
  EXPECT_EQ(status(), "Speed reading from selection on p.4");
}

TEST_F(VoiceSyncedSpeedReaderTest, TheReaderFromNarrationTakesTheNarratedPageWithinTheLoadedOnes) {
  state->startVoiceSyncedSpeedReaderFromNarration();
  EXPECT_EQ(status(), "No voice audio loaded");
  EXPECT_FALSE(readerShown());

  const struct {
    std::optional<int> narrated;
    int expected;
  } cases[] = {{9, 4}, {1, 2}, {3, 3}, {std::nullopt, 2}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.narrated.value_or(0));
    // Closes the reader of the previous row, so that readerShown() proves this row opened it.
    state->ui->setActiveModal(std::nullopt);
    loadNarration(2, 4, true);
    narration.position = row.narrated ? std::optional(NarrationPagePosition{.page = *row.narrated}) : std::nullopt;
    narration.calls.clear();
    state->startVoiceSyncedSpeedReaderFromNarration();
    ASSERT_TRUE(readerShown());
    EXPECT_EQ(state->speedReader->rangeStart(), row.expected);
    EXPECT_EQ(state->speedReader->rangeEnd(), row.expected);
    EXPECT_TRUE(state->speedReader->voiceSyncEnabled());
    EXPECT_TRUE(narration.calls.isEmpty()) << "already playing";
  }

  // A narrated selection is read as text at 320 words a minute, and its voice started.
  state->ui->setActiveModal(std::nullopt);
  state->voiceStore->setTargetSelectionText(QStringLiteral("a narrated selection"));
  state->voiceStore->setTargetSelectionPage(6);
  // The reader's page must come from the target selection, page 6, and not from the page end of 1
  // given here.
  loadNarration(std::nullopt, 1, false, QStringLiteral("abc"));
  narration.calls.clear();
  state->startVoiceSyncedSpeedReaderFromNarration();
  ASSERT_TRUE(readerShown());
  EXPECT_EQ(state->speedReader->rangeLabel(), "Selection");
  EXPECT_EQ(state->speedReader->sourceText(), "a narrated selection");
  EXPECT_EQ(state->speedReader->rangeStart(), 6);
  EXPECT_EQ(state->speedReader->wpm(), 320);
  EXPECT_EQ(narration.calls, QStringList({"playback"}));
  EXPECT_EQ(status(), "Voice-synced speed reader");
}

TEST_F(VoiceSyncedSpeedReaderTest, TheSyncedReaderFollowsTheNarratedPageAtItsRate) {
  openReader(QStringLiteral("7 --wpm 450"));
  SpeedReaderStore& reader = *state->speedReader;
  // Not synced: the narrated page is none of its business.
  state->followNarratedPageInSpeedReader(8);
  EXPECT_EQ(reader.rangeStart(), 7);

  reader.setVoiceSyncEnabled(true);
  state->followNarratedPageInSpeedReader(8);
  EXPECT_EQ(reader.rangeStart(), 8);
  EXPECT_EQ(reader.rangeEnd(), 8);
  // Following reopens the reader's range on another page, yet the rate given at the start must
  // survive it.
  EXPECT_EQ(reader.wpm(), 450);
  EXPECT_TRUE(reader.voiceSyncEnabled());
  EXPECT_EQ(state->voiceStore->displayMode(), ReadingDisplayMode::orp);
  EXPECT_TRUE(narration.calls.isEmpty()) << "the voice is already on that page";

  // The reader moved on by itself: the voice follows it while synced, never after sync is off.
  openReader(QStringLiteral("9"));
  state->resumeVoiceSyncIfActive();
  EXPECT_TRUE(narration.calls.isEmpty());
  reader.setVoiceSyncEnabled(true);
  state->resumeVoiceSyncIfActive();
  EXPECT_EQ(narration.calls, QStringList({"saved? 9", "voice 9"}));
}

TEST_F(VoiceSyncedSpeedReaderTest, TheShownSessionFollowsNarrationAcrossPagesAndStaysSyncedOverAPageStep) {
  state->toggleVoiceSyncedSpeedReader();
  ASSERT_TRUE(readerShown());
  loadNarration(3, 3, true);
  // The session is a local of the test, so it is gone before TearDown destroys the state it works
  // on.
  SpeedReaderSession session(state->speedReaderSessionRuntime(), clock);
  session.appear();
  SpeedReaderStore& reader = *state->speedReader;

  narration.position = NarrationPagePosition{4, 0.5};
  // The clock is manual, so the session notices the new position when time is advanced.
  advance(0.04);
  EXPECT_EQ(reader.rangeLabel(), "p.4") << "the reader follows the narrated page";
  EXPECT_TRUE(reader.voiceSyncEnabled());
  // The expected values fit a share in which each word weighs its characters plus one: 6, 3, 5, 2,
  // 3 and 6, together 25. The third word covers 9/25 to 14/25, that is 0.36 to 0.56, so 0.5 lands
  // on index 2. Counting words alone would give index 3. One step back is index 1, which begins at
  // 6/25 = 0.24, the seek expected below.
  EXPECT_EQ(session.index(), 2) << "at the spoken share of ‘Words of page 4 to read.’";

  narration.calls.clear();
  session.step(-1);
  EXPECT_EQ(narration.calls, QStringList({"seek to 0.24"})) << "a step moves the voice to the unit";

  narration.calls.clear();
  // The position on page 4 is withdrawn first, so that the page step alone decides where the
  // reader goes. The loaded audio is still that of page 3, hence the lookup and generation for
  // page 5.
  narration.position.reset();
  session.stepPage(1);
  EXPECT_EQ(reader.rangeLabel(), "p.5");
  EXPECT_TRUE(reader.voiceSyncEnabled());
  EXPECT_EQ(narration.calls, QStringList({"saved? 5", "voice 5"})) << "narration follows the reader";
  EXPECT_EQ(status(), "Voice-synced speed reader");
}

TEST_F(VoiceSyncedSpeedReaderTest, ThePassageQuizAsksAboutTheReadersTextAndLeavesTheReaderOpen) {
  openReader(QStringLiteral("2"));
  SpeedReaderSession session(state->speedReaderSessionRuntime(), clock);
  session.appear();
  // Starts from a different source, so the check below shows that the quiz replaces the set and
  // does not add to it.
  state->quiz->continuousSourceNames = {QStringLiteral("pages")};
  session.quizThisPassage();
  const QuizStore& quiz = *state->quiz;
  EXPECT_EQ(quiz.sourceLabel(), "passage");
  EXPECT_EQ(quiz.rangeLabel(), "p.2");
  EXPECT_EQ(quiz.continuousContext, "Before it the red fox runs far.");
  EXPECT_EQ(quiz.continuousPageStart, 2);
  EXPECT_EQ(quiz.continuousSourceNames, QSet<QString>({"passage"})) << "the passage alone, not saved page questions";
  EXPECT_FALSE(quiz.continuousGenerationProvider);
  EXPECT_EQ(state->ui->quizStudyMode(), QuizStudyMode::questions);
  EXPECT_TRUE(readerShown());
  EXPECT_FALSE(session.completed());
}

}  // namespace

/*
 * Sends made-up key events to HotkeyController::handle() and checks which of many competing rules
 * takes each key. The fixture joins real stores to a HotkeyRuntime whose callbacks mostly just log
 * their names, so an effect shows up either in a store or in `calls`. press() builds the event and
 * returns whether the key was consumed, and taken() empties the log between steps. Most tests put
 * the program into a state first, such as an open panel or a focused field, because the same key
 * means different things there. Scrolling goes through a viewport controller shared by the whole
 * process, so it is stopped before and after each test.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/HotkeyController.h"
#include "narration/VoiceStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "support/ManualClockFixture.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace HotkeyControllerTesting {
// The command flag is the modifier that the test names and comments call Ctrl.
constexpr quint64 command = ModifierFlags::command;
constexpr quint64 option = ModifierFlags::option;
constexpr quint64 shift = ModifierFlags::shift;

namespace {
// The controller over real stores and a runtime whose every action writes its name into `calls`;
// the questions answer what the test sets.
class HotkeyControllerTest : public ManualClockTest {
 protected:
  // The runtime holds plain pointers to the stores below. It is declared after them and so is
  // destroyed first.
  void SetUp() override {
    ManualClockTest::SetUp();
    status = std::make_unique<StatusStore>(clock);
    runtime.ui = &ui;
    runtime.quiz = &quiz;
    runtime.passageThreads = &threads;
    runtime.passageThreadController = &threadController;
    runtime.voiceStore = &voice;
    runtime.status = status.get();
    runtime.quizController = {&quizController, &anchor};
    // Builds a new QuizRuntime on each call, but over the same stores, so what the quiz keys
    // change can be read from `quiz` and `ui` in the tests.
    runtime.quizRuntime = [this] {
      QuizRuntime quizRuntime;
      quizRuntime.quiz = &quiz;
      quizRuntime.ui = &ui;
      quizRuntime.status = status.get();
      return quizRuntime;
    };
    runtime.commandTextIsEmpty = [this] { return commandText.isEmpty(); };
    runtime.isLiveModeRecording = [this] { return recording; };
    // The time of the first g is kept in the fixture, not in the controller, so a test can see
    // when it is set and cleared.
    runtime.getLastGAt = [this] { return lastGAt; };
    runtime.setLastGAt = [this](std::optional<Clock::TimePoint> value) { lastGAt = value; };
    record(runtime.toggleVoiceSyncedSpeedReader, "toggleVoiceSyncedSpeedReader");
    record(runtime.copySelectedRegionImage, "copySelectedRegionImage");
    record(runtime.copyOCRTextForSelectedRegion, "copyOCRTextForSelectedRegion");
    record(runtime.attachSelectedRegionToCommandBar, "attachSelectedRegionToCommandBar");
    record(runtime.speakOCRTextForSelectedRegion, "speakOCRTextForSelectedRegion");
    record(runtime.readSelectedRegionWithSpeedReader, "readSelectedRegionWithSpeedReader");
    record(runtime.requestActiveTabRename, "requestActiveTabRename");
    record(runtime.openRecentLibraryModal, "openRecentLibraryModal");
    record(runtime.addThreadFromSelection, "addThreadFromSelection");
    record(runtime.openOmnibar, "openOmnibar");
    record(runtime.startVisualRegionSelection, "startVisualRegionSelection");
    record(runtime.toggleAgentVoiceInput, "toggleAgentVoiceInput");
    record(runtime.hideLeftSidebar, "hideLeftSidebar");
    record(runtime.closeAudioPanel, "closeAudioPanel");
    record(runtime.cancelAgentVoiceInput, "cancelAgentVoiceInput");
    record(runtime.closeLiveLayer, "closeLiveLayer");
    record(runtime.closeXRay, "closeXRay");
    record(runtime.refreshViewportStatus, "refreshViewportStatus");
    record(runtime.playCurrentPageVoice, "playCurrentPageVoice");
    record(runtime.toggleSpeedReader, "toggleSpeedReader");
    record(runtime.closeAutoScroll, "closeAutoScroll");
    record(runtime.toggleAutoScrollPlayback, "toggleAutoScrollPlayback");
    record(runtime.toggleAudioPlayPause, "toggleAudioPlayPause");
    record(runtime.generateCurrentPageVoice, "generateCurrentPageVoice");
    record(runtime.openFlashcards, "openFlashcards");
    record(runtime.uiController.toggleDarkMode, "toggleDarkMode");
    record(runtime.clearKeyFocus, "clearKeyFocus");
    runtime.cyclePanelTab = [this](bool reverse) {
      calls << (reverse ? "cyclePanelTab(true)" : "cyclePanelTab(false)");
    };
    runtime.adjustAutoScrollSpeed = [this](int steps) {
      calls << "adjustAutoScrollSpeed(" + QString::number(steps) + ")";
    };
    runtime.adjustAudioRate = [this](int step) { calls << "adjustAudioRate(" + QString::number(step) + ")"; };
    // The argument is dropped, so a test sees that auto-scroll was opened but not with what value.
    runtime.openAutoScroll = [this](std::optional<double>) { calls << "openAutoScroll"; };
    // The log tells the two forms apart: "focus(:)" when the field is to be prefilled and "focus"
    // when it is not.
    runtime.requestCommandBarFocus = [this](bool prefill) { calls << (prefill ? "focus(:)" : "focus"); };
    // Changes the real store and logs nothing, because the status text for the chips depends on
    // the state they end up in.
    runtime.toggleChips = [this] { ui.setChipsCollapsed(!ui.chipsCollapsed()); };
    // The viewport controller outlives each test, so a distance left by an earlier one would
    // otherwise add to what this test reads.
    viewport().stopKeyboardScroll();
  }
  void TearDown() override {
    viewport().stopKeyboardScroll();
    ManualClockTest::TearDown();
  }
  // Fills one callback with a logger. Only the pointer to the name is kept, so the name must
  // outlive the runtime, as string literals do.
  void record(std::function<void()>& field, const char* name) {
    field = [this, name] { calls << name; };
  }
  // A key by the characters it gives and the held modifiers; KeyCodes name the keys that matter.
  bool press(const QString& characters, quint64 modifiers = 0, KeyCode code = 0xFFFF) {
    KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = modifiers;
    // For an empty string the two character fields keep their default values, which is how
    // pressCode() sends a key known by its code alone.
    if (!characters.isEmpty()) {
      event.charactersIgnoringModifiers = characters;
      event.characters = characters;
    }
    return controller.handle(event, runtime);
  }
  bool pressCode(KeyCode code, quint64 modifiers = 0) { return press({}, modifiers, code); }
  // Takes the calls made so far.
  QStringList taken() { return std::exchange(calls, {}); }
  static DocumentViewportController& viewport() { return DocumentViewportController::shared(); }
  // These tests depend only on whether there is a region, so its place and size are arbitrary.
  void selectRegion() { ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(0, 0, 10, 10), {}}); }

  UIStore ui;
  QuizStore quiz;
  PassageThreadStore threads;
  PassageThreadController threadController;
  VoiceStore voice;
  std::unique_ptr<StatusStore> status;
  QuizController quizController;
  QObject anchor;
  HotkeyRuntime runtime;
  bool inText = false;
  // The controller asks this callback whether a text field has the focus, so changing inText takes
  // effect at the next key.
  HotkeyController controller{clock, [this] { return inText; }};
  QString commandText;
  bool recording = false;
  std::optional<Clock::TimePoint> lastGAt;
  QStringList calls;
};

// Four options match the keys 1 to 4, which select the indices 0 to 3. Nothing is selected yet.
QuizQuestionState question(const QString& id) {
  QuizQuestionState q;
  q.id = id;
  q.prompt = "Which?";
  q.options = {"a", "b", "c", "d"};
  return q;
}
}  // namespace

// One letter can have several meanings under different modifiers: with a region present, R starts
// a new selection with Shift, renames the tab with Alt, and is left alone with Ctrl only.
TEST_F(HotkeyControllerTest, CtrlKeysFollowTheirRulesInOrder) {
  // Each row gives the characters as typed, so Shift comes with a capital letter. The chords for
  // C, A and E need a region, but the one for O is taken without one too. For the brackets, "]"
  // cycles forward and "[" passes true for reverse.
  const struct {
    const char* characters;
    quint64 modifiers;
    bool region;
    const char* call;  // nullptr: not consumed
  } cases[] = {
      // Shift+Alt+S comes before the region's speak.
      {"S", command | shift | option, true, "toggleVoiceSyncedSpeedReader"},
      // The region's chords carry Shift; plain Ctrl+C, A, S and R stay the focused widget's and
      // the menus' even with a region.
      {"C", command | shift, true, "copySelectedRegionImage"},
      {"C", command | shift, false, nullptr},
      {"c", command, true, nullptr},
      {"O", command | shift, false, "copyOCRTextForSelectedRegion"},
      {"A", command | shift, true, "attachSelectedRegionToCommandBar"},
      {"E", command | shift, true, "readSelectedRegionWithSpeedReader"},
      {"a", command, true, nullptr},
      {"s", command, true, nullptr},
      {"r", command, true, nullptr},
      {"E", command | shift, false, nullptr},
      {"A", command | shift, false, nullptr},
      {"r", command | option, true, "requestActiveTabRename"},
      {"n", command, false, "openRecentLibraryModal"},
      {"T", command | shift, false, "addThreadFromSelection"},
      {"t", command, false, "openOmnibar"},
      {"t", command | option, false, nullptr},
      {"]", command, false, "cyclePanelTab(false)"},
      {"[", command, false, "cyclePanelTab(true)"},
      // Ctrl+Alt+] and Ctrl+Alt+[ are the Navigate menu's Next and Previous Page.
      {"]", command | option, false, nullptr},
      {"[", command | option, false, nullptr},
      {"R", command | shift, true, "startVisualRegionSelection"},
      {"m", command | option, false, "toggleAgentVoiceInput"},
      {"M", command | shift, false, nullptr},
      {"0", command, false, nullptr},
      {"k", command, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.characters) + (c.region ? " with a region" : ""));
    // The store lasts through the whole loop, so the region is set or cleared for each row;
    // otherwise one from an earlier row would remain.
    if (c.region) {
      selectRegion();
    } else {
      ui.setVisualRegionSelection(std::nullopt);
    }
    // Both halves matter: a consumed key must make exactly its one call, and a key that is passed
    // on must make none.
    EXPECT_EQ(press(c.characters, c.modifiers), c.call != nullptr);
    EXPECT_EQ(taken(), c.call ? QStringList{c.call} : QStringList{});
  }
  // Ctrl+N while the recent library shows closes it.
  ui.setActiveModal(ActiveModal::recentLibrary);
  EXPECT_TRUE(press("n", command));
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_EQ(status->current(), "Closed recent library");
}

TEST_F(HotkeyControllerTest, AFocusedTextFieldKeepsEveryKeyWithoutCtrl) {
  // The state is chosen so that keys would otherwise act: Escape could close the panel, and V
  // would report that recording is on. With a field focused, neither may happen.
  inText = true;
  recording = true;
  ui.setShowAgentPanel(true);
  for (const KeyCode code : {KeyCodes::escape, KeyCodes::space, KeyCodes::j, KeyCodes::leftArrow}) {
    EXPECT_FALSE(pressCode(code)) << code;
  }
  EXPECT_FALSE(press("v"));
  EXPECT_FALSE(press("g"));
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_TRUE(taken().isEmpty());
  EXPECT_TRUE(press("t", command)) << "Ctrl keys are not a text field's";
}

// Two quick presses jump, and the limit is strict: 0.4 seconds is quick enough, 0.5 is not.
TEST_F(HotkeyControllerTest, TwoGsWithinHalfASecondJumpToTheTop) {
  EXPECT_TRUE(press("g"));
  EXPECT_TRUE(lastGAt);
  advance(0.4);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(taken(), QStringList{"refreshViewportStatus"});
  // A jump uses up both presses. If the time stayed, a third g would pair with the second and jump
  // again.
  EXPECT_EQ(lastGAt, std::nullopt);
  EXPECT_TRUE(press("g"));
  advance(0.5);
  EXPECT_TRUE(press("g"));
  EXPECT_TRUE(taken().isEmpty()) << "half a second is too slow: only the time is recorded";
  // The late press counts as a new first g, so the one 0.2 seconds after it completes a pair.
  EXPECT_EQ(lastGAt, clock.now());
  advance(0.2);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(taken(), QStringList{"refreshViewportStatus"});
}

// Each Escape closes one layer. Three are open at the start, and the test peels them off in order:
// the voice panel, the live layer, then the modal.
TEST_F(HotkeyControllerTest, EscapeClosesTheVoicePanelFirstAndWithNothingToCloseGoesOn) {
  voice.setVisible(true);
  ui.setActiveModal(ActiveModal::documentMap);
  runtime.liveLayerVisible = [] { return true; };
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_EQ(taken(), QStringList{"closeAudioPanel"});
  // The modal is still open, which shows that the first Escape stopped at the voice panel.
  EXPECT_EQ(ui.activeModal(), ActiveModal::documentMap);

  voice.setVisible(false);
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_EQ(taken(), QStringList{"closeLiveLayer"});
  runtime.liveLayerVisible = [] { return false; };
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  // The X-Ray is asked to close on the way to the modal, so one press both makes this call and
  // closes the modal.
  EXPECT_EQ(taken(), QStringList{"closeXRay"});
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_EQ(status->current(), "Closed modal");

  // Not consumed, so the key can go on to whatever else handles Escape, although a call was made.
  EXPECT_FALSE(pressCode(KeyCodes::escape));
  EXPECT_EQ(taken(), QStringList{"closeXRay"}) << "the X-Ray is asked to close even when nothing else is";

  // The side panels close by the UI store's top presentation before any reading rule.
  ui.setShowAgentPanel(true);
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_EQ(status->current(), "Panel hidden");
  ui.setFindVisible(true);
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  // The log also covers the Escape that closed the agent panel. No closeXRay is in it, so both
  // side panels are dealt with before the X-Ray is asked.
  EXPECT_EQ(taken(), QStringList{"hideLeftSidebar"});
}

// While the quiz modal is open, keys that mean something in the reading view are passed on
// unconsumed unless the quiz has a use for them.
TEST_F(HotkeyControllerTest, TheQuizModalAnswersOneToFourAndTakesNothingElse) {
  quiz.setQuestions({question("Q1"), question("Q2")});
  quiz.setIndex(0);
  ui.setActiveModal(ActiveModal::quiz);
  // There are only four answers, so 5 is not taken, and the letter l does not reach the reading
  // rules.
  EXPECT_FALSE(press("5"));
  EXPECT_FALSE(press("l"));
  EXPECT_TRUE(press("3"));
  // Key 3 picks the third option, which has index 2.
  EXPECT_EQ(quiz.questions()[0].selectedIndex, 2);
  // Return moves on to the second question, and b goes back to the first.
  EXPECT_TRUE(pressCode(KeyCodes::returnKey));
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_TRUE(press("b"));
  EXPECT_EQ(quiz.index(), 0);
  EXPECT_TRUE(press("p"));
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  // A focused command field comes before the quiz keys, so a digit goes into the text and does not
  // answer the question.
  ui.setIsCommandBarFocused(true);
  EXPECT_FALSE(press("3")) << "the command field types it";
}

// In these two modals the usual reading keys are dropped or given other meanings and do not fall
// through to the general rules.
TEST_F(HotkeyControllerTest, TheSpeedReaderAndAutoScrollDecideEveryKeyThemselves) {
  ui.setActiveModal(ActiveModal::speedReader);
  EXPECT_FALSE(press("p"));
  EXPECT_FALSE(press("l"));
  EXPECT_TRUE(press("v"));
  EXPECT_TRUE(pressCode(KeyCodes::d));
  // The d key still scrolls by its key code while the speed reader is open, at the same -100 as in
  // plain reading.
  EXPECT_DOUBLE_EQ(viewport().keyboardScrollPendingDelta(), -100);
  // The one entry comes from v, so the rejected p and l caused no recorded action.
  EXPECT_EQ(taken(), QStringList{"playCurrentPageVoice"});

  ui.setActiveModal(ActiveModal::autoScroll);
  // Here j lowers the speed and does not scroll. The letter a closes auto-scroll, although in
  // plain reading it opens it.
  EXPECT_TRUE(press("j", 0, KeyCodes::j));
  EXPECT_TRUE(press(" ", 0, KeyCodes::space));
  EXPECT_TRUE(press("a"));
  EXPECT_FALSE(press("q"));
  EXPECT_EQ(taken(), (QStringList{"adjustAutoScrollSpeed(-1)", "toggleAutoScrollPlayback", "closeAutoScroll"}));
}

TEST_F(HotkeyControllerTest, WhileLiveModeRecordsVReports) {
  recording = true;
  // The key is consumed even though no narration starts: the user gets a message, and the key goes
  // no further.
  EXPECT_TRUE(press("v"));
  EXPECT_EQ(status->current(), "Narration is off while Live Mode is recording");
  EXPECT_TRUE(taken().isEmpty());
  // The same key plays again as soon as recording ends, because the controller asks for the state
  // at each press.
  recording = false;
  EXPECT_TRUE(press("v"));
  EXPECT_EQ(taken(), QStringList{"playCurrentPageVoice"});
}

TEST_F(HotkeyControllerTest, KeyCodeRulesComeBeforeTheLetters) {
  // The first rows pair a code with a different letter to show which one decides. "k" on the j key
  // gives -50, although the letter k alone would give 100. Negative distances go down the page.
  // For j, k, d and u the letter rule moves twice as far as the key code rule.
  const struct {
    const char* characters;
    KeyCode code;
    double distance;
  } cases[] = {
      // The key codes' amounts, whatever the layout prints on the key.
      {"k", KeyCodes::j, -50},
      {"j", KeyCodes::k, 50},
      {"u", KeyCodes::d, -100},
      {"d", KeyCodes::u, 100},
      {"", KeyCodes::downArrow, -50},
      // The letters elsewhere on the keyboard.
      {"j", 0xFFFF, -100},
      {"k", 0xFFFF, 100},
      {"d", 0xFFFF, -200},
      {"u", 0xFFFF, 200},
      {"n", 0xFFFF, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    // Clears the pending distance, so each row reads only its own key's scroll.
    viewport().stopKeyboardScroll();
    EXPECT_TRUE(press(c.characters, 0, c.code));
    EXPECT_DOUBLE_EQ(viewport().keyboardScrollPendingDelta(), c.distance);
  }
}

// Follows the order of the rules from the voice panel through the shortcut sheet and the command
// field down to plain reading, undoing each state before the next begins.
TEST_F(HotkeyControllerTest, PanelsSheetsAndFieldsTakeTheirKeysBeforeReading) {
  // The voice panel's keys.
  voice.setVisible(true);
  // With the voice panel open, g generates audio and does not start a jump to the top, and "_" and
  // "=" step the rate down and up.
  EXPECT_TRUE(press(" ", 0, KeyCodes::space));
  EXPECT_TRUE(press("_", shift));
  EXPECT_TRUE(press("="));
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(taken(), (QStringList{"toggleAudioPlayPause", "adjustAudioRate(-1)", "adjustAudioRate(1)",
                                  "generateCurrentPageVoice"}));
  voice.setVisible(false);

  // The shortcut sheet.
  EXPECT_TRUE(press("?", shift));
  EXPECT_EQ(ui.activeModal(), ActiveModal::hotkeys);
  EXPECT_EQ(status->current(), "Hotkeys");
  // The same key closes the sheet, so the rule has to work while its own modal is open.
  EXPECT_TRUE(press("?", shift));
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_EQ(status->current(), "Closed hotkeys");

  // The command field: Escape and Backspace in an empty field blur it; other keys are typed.
  ui.setIsCommandBarFocused(true);
  // The store counts blur requests, so the test compares with the count before and not with a
  // fixed number.
  const int blurs = ui.commandBarBlurRequest();
  commandText = "ab";
  // With text in the field, Backspace has a character to delete and must reach the field.
  EXPECT_FALSE(pressCode(KeyCodes::deleteKey));
  EXPECT_FALSE(press("l"));
  commandText.clear();
  // Now there is nothing to delete, so the key is consumed and asks for the blur.
  EXPECT_TRUE(pressCode(KeyCodes::deleteKey));
  EXPECT_EQ(ui.commandBarBlurRequest(), blurs + 1);
  ui.setIsCommandBarFocused(false);

  // The reading toggles with their texts.
  EXPECT_TRUE(press("p"));
  EXPECT_EQ(status->current(), "Panel shown");
  // Hidden again, so that the following keys meet the plain reading rules and not those of an open
  // panel.
  ui.setShowAgentPanel(false);
  EXPECT_TRUE(press("o"));
  EXPECT_TRUE(ui.findVisible());
  EXPECT_EQ(ui.leftSidebarTab(), LeftSidebarTab::outline);
  EXPECT_EQ(status->current(), "Sidebar shown");
  EXPECT_TRUE(press("q"));
  EXPECT_EQ(status->current(), "Chips hidden");
  EXPECT_TRUE(press(":", shift));
  EXPECT_TRUE(press("t"));
  EXPECT_TRUE(press("c"));
  EXPECT_TRUE(press("a"));
  // The log reaches back to the voice panel, so the keys for the sheet, the command field, p, o
  // and q made no recorded call. "focus(:)" means that the field was asked to start with the
  // colon.
  EXPECT_EQ(taken(), (QStringList{"focus(:)", "toggleDarkMode", "openFlashcards", "openAutoScroll"}));
  EXPECT_FALSE(press("z"));
}

// A thread can be selected as a card or active with its composer. Both close with Escape, but only
// the active one gives up the keyboard focus.
TEST_F(HotkeyControllerTest, ThreadKeysCloseStepAndCompose) {
  threads.setSelectedThreadId(QString("T1"));
  KeyEvent at;
  at.keyCode = KeyCodes::two;
  at.modifierFlags = shift;
  at.charactersIgnoringModifiers = "@";
  at.characters = "@";
  EXPECT_TRUE(controller.handle(at, runtime));
  // "@" does not open the composer itself: it leaves the thread's id in the store as a pending
  // activation.
  EXPECT_EQ(threads.pendingComposerActivation(), "T1");
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_EQ(threads.selectedThreadId(), std::nullopt);
  // The store remembers the closed thread, so its id is still there after the selection is gone.
  EXPECT_EQ(threads.lastClosedThreadId(), "T1");

  EXPECT_EQ(taken(), QStringList()) << "a selected card holds no keyboard focus";

  // The composer of an active thread: Escape closes it, Delete in an empty one lets it go; both
  // take the keyboard focus away from it.
  threads.setActiveThreadId(QString("T2"));
  // The controller learns from the store whether the composer has text, and the same Delete key is
  // passed on or consumed accordingly.
  threads.setActiveComposerEmpty(false);
  EXPECT_FALSE(pressCode(KeyCodes::deleteKey)) << "the composer deletes a character";
  EXPECT_EQ(taken(), QStringList());
  threads.setActiveComposerEmpty(true);
  EXPECT_TRUE(pressCode(KeyCodes::deleteKey));
  EXPECT_EQ(threads.activeThreadId(), std::nullopt);
  EXPECT_EQ(taken(), QStringList{"clearKeyFocus"});
  threads.setActiveThreadId(QString("T3"));
  threads.setExpandedThreadIds({QString("T3")});
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_EQ(threads.activeThreadId(), std::nullopt);
  EXPECT_EQ(threads.lastClosedThreadId(), "T3");
  EXPECT_EQ(taken(), QStringList{"clearKeyFocus"});
}

}  // namespace HotkeyControllerTesting

namespace HotkeyControllerTesting {

// The letters here also have meanings in plain reading, so the test needs the panel shown with its
// quiz tab in front.
TEST_F(HotkeyControllerTest, TheStudyPanelsQuizKeysActOnItsQuestionsAndNotOverItsFlashcards) {
  // Puts everything back to a known start, since some of the keys tested below hide the panel or
  // empty the quiz. Only the first question gets an excerpt, and the second is made the current
  // one.
  const auto showQuiz = [this] {
    QuizQuestionState first = question("Q1");
    first.sourceExcerpt = "Cells divide by mitosis.";
    quiz.setQuestions({first, question("Q2")});
    quiz.setIndex(1);
    quiz.setShowSource(false);
    quiz.setHintText(QString());
    ui.setShowAgentPanel(true);
    ui.setSidePanelTab(SidePanelTab::quiz);
  };
  showQuiz();
  // This has to come first: it moves to the first question, the one whose excerpt the hint below
  // quotes.
  EXPECT_TRUE(press("b"));
  EXPECT_EQ(quiz.index(), 0) << "b: the previous question";
  EXPECT_TRUE(press("h"));
  EXPECT_EQ(quiz.hintText(), "Hint: look for this idea in the source: \"Cells divide by mitosis.\"") << "h: a hint";
  EXPECT_TRUE(press("r"));
  EXPECT_TRUE(quiz.showSource()) << "r: the question's source";
  EXPECT_TRUE(press("3"));
  // Without a chosen answer the check after y would prove nothing, because a new question has no
  // selection either.
  ASSERT_EQ(quiz.questions()[0].selectedIndex, 2);
  EXPECT_TRUE(press("y"));
  EXPECT_EQ(quiz.questions()[0].selectedIndex, std::nullopt) << "y: the quiz again";
  EXPECT_TRUE(press("f"));
  EXPECT_FALSE(ui.showAgentPanel()) << "f: the document";
  EXPECT_EQ(status->current(), "Focused document");
  // f hid the panel, so it is brought back before x is tried.
  showQuiz();
  EXPECT_TRUE(press("x"));
  EXPECT_TRUE(quiz.questions().isEmpty()) << "x: out of the quiz";
  EXPECT_EQ(status->current(), "Exited quiz");

  // Over the panel's flashcards the quiz behind them takes none of its keys.
  showQuiz();
  ui.setQuizStudyMode(QuizStudyMode::flashcards);
  // What press() returns is not checked here; only the quiz and the panel must stay as they were.
  for (const char* key : {"b", "h", "r", "3", "y", "f", "x"}) press(key);
  // showQuiz() leaves the index at 1, so a b that reached the quiz would have made it 0.
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_TRUE(quiz.hintText().isEmpty());
  EXPECT_FALSE(quiz.showSource());
  EXPECT_EQ(quiz.questions().size(), 2);
  EXPECT_EQ(quiz.questions()[0].selectedIndex, std::nullopt);
  EXPECT_TRUE(ui.showAgentPanel());

  // Nor does the quiz window in flashcard mode answer the quiz behind its cards.
  ui.setActiveModal(ActiveModal::quiz);
  // The current question is the second one, so its selection is the one that a wrongly taken 1
  // would change.
  EXPECT_FALSE(press("1"));
  EXPECT_FALSE(press("b"));
  EXPECT_EQ(quiz.questions()[1].selectedIndex, std::nullopt);
  EXPECT_EQ(quiz.index(), 1);
}

}  // namespace HotkeyControllerTesting

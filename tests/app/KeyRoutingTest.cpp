/*
 * Sends key events to a shown window and checks who answers them: the focused line edit, the key
 * map, a menu action, or the open surface that Escape should close. The fixture builds the
 * application state, the window and a twelve-page document, and attaches its view to the
 * process-wide viewport controller. A test then changes state through the stores, presses keys at
 * whichever widget has the focus, and reads the stores back. Gliding and the Space hold make
 * progress only when advance moves the manual clock. Since the controller is shared by the
 * process, the view has to be detached before the window is destroyed.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/state/VisualRegionSelection.h"
#include "app/views/KeyRouting.h"
#include "assistant/AgentStore.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceStore.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "speed_reader/AutoScrollStore.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"
#include "xray/XRayStore.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace KeyRoutingTesting {
namespace {
// The application state's routing of real key events in a shown window (a line edit over an
// offscreen PDF view of twelve letter pages), on the manual clock.
class KeyRoutingTest : public ManualClockTest {
 protected:
  // The base class goes first because the state is built on its clock. The window must be active
  // before the focus is asked for, since hasFocus stays false in an inactive window. A failed
  // ASSERT here ends the set-up, and the test body is then skipped, so no test runs without a
  // driver.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    setUpKeyRouting(*state);
    state->installHotkeyMonitors();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    field = new QLineEdit(window.get());
    view = new PdfView(window.get());
    view->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(view, 1);
    window->resize(1000, 840);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
    state->openTarget(writePagesPdf(12, QStringLiteral("Routing.pdf")));
    ASSERT_TRUE(state->documents->driver());
    // The view shows the document that the tab's driver hands out, so the target has to be open by
    // now, and the window is destroyed before the state in TearDown.
    view->setDocument(*state->documents->driver()->pdfDocument());
    view->setScaleFactor(1);
    DocumentViewportController::shared().setPdfView(view);
    state->refreshViewportStatus();
    focus(view);
  }
  // The glide is stopped and the shared controller let go of the view while the view still exists;
  // otherwise the controller would carry a dangling pointer into the next test. The window goes
  // before the state because its view shows a document of the state's.
  void TearDown() override {
    DocumentViewportController::shared().stopKeyboardScroll();
    DocumentViewportController::shared().setPdfView(nullptr);
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  // Focus may arrive through the event loop, so the helper waits for it. A failed ASSERT leaves
  // only this helper, and the calling test goes on with the old focus.
  void focus(QWidget* widget) {
    widget->setFocus();
    ASSERT_TRUE(waitUntil([&] { return widget->hasFocus(); }));
  }
  // The event goes to the widget that has the focus at that moment, so the last call of focus
  // decides who is tested. It is a press and a release together; a held key needs keyPress and
  // keyRelease apart.
  void click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  static DocumentViewportController& viewport() { return DocumentViewportController::shared(); }
  // No current page gives -1, which no expected page number equals.
  int page() const { return viewport().currentPageNumber().value_or(-1); }
  QString status() const { return state->statusStore->current(); }

  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  // The window is the parent of both widgets and deletes them, so these pointers are dangling once
  // the window has been reset.
  QLineEdit* field = nullptr;
  PdfView* view = nullptr;
};
}  // namespace

TEST_F(KeyRoutingTest, TheReadingKeysTurnGlideAndZoom) {
  // The page rows form one sequence and cannot be reordered: from page 1 the keys lead to 2, 3, 4
  // and back to 3, 2, 1. They also expect a glide of 0, so turning a page must leave no scroll
  // pending. In the glide rows a negative delta belongs to J, Down and D, a positive one to K, Up
  // and U.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;  // -1: not checked
    double glide;
  } cases[] = {
      {Qt::Key_Right, {}, 2, 0}, {Qt::Key_L, {}, 3, 0},     {Qt::Key_BracketRight, {}, 4, 0},
      {Qt::Key_Left, {}, 3, 0},  {Qt::Key_H, {}, 2, 0},     {Qt::Key_BracketLeft, {}, 1, 0},
      {Qt::Key_J, {}, -1, -50},  {Qt::Key_K, {}, -1, 50},   {Qt::Key_Down, {}, -1, -50},
      {Qt::Key_Up, {}, -1, 50},  {Qt::Key_D, {}, -1, -100}, {Qt::Key_U, {}, -1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    // Drops what the previous row left pending, so the delta read below comes from this key alone.
    viewport().stopKeyboardScroll();
    click(c.key, c.modifiers);
    if (c.page > 0) {
      EXPECT_EQ(page(), c.page);
    }
    EXPECT_DOUBLE_EQ(viewport().keyboardScrollPendingDelta(), c.glide);
  }
  // The last page row came back to page 1, and the glide rows have not moved the view since,
  // because the clock has stood still.
  EXPECT_EQ(state->ui->viewportPageText(), "p.1/12");
  click(Qt::Key_W);
  // The scale after W depends on the size of the window, so the zoom steps are measured against
  // it. If it were 1.5, Equal would give 1.8 and Minus would bring back 1.5.
  const double fit = view->scaleFactor();
  click(Qt::Key_Equal);
  EXPECT_NEAR(view->scaleFactor(), fit * 1.2, 1e-9);
  click(Qt::Key_Minus);
  EXPECT_NEAR(view->scaleFactor(), fit, 1e-9);
  click(Qt::Key_0);
  EXPECT_TRUE(view->autoScales());

  // The last row, U, left a delta of 100 pending. It would mix with the movement of Space as soon
  // as the clock advances.
  viewport().stopKeyboardScroll();
  // Read after the zoom keys, since a change of scale can move the scroll position.
  const double top = view->scrollPosition().y();
  click(Qt::Key_Space);
  advance(0.2);
  EXPECT_GT(view->scrollPosition().y(), top);
  click(Qt::Key_Space, Qt::ShiftModifier);
  advance(0.2);
  // Within 0.2 s the way back must be complete, to half a unit of where Space started.
  EXPECT_NEAR(view->scrollPosition().y(), top, 0.5);
}

TEST_F(KeyRoutingTest, TextFieldsKeepTheirKeysAndCtrlTabSwitchesTabsFromThem) {
  focus(field);
  click(Qt::Key_J);
  click(Qt::Key_Q);
  QTest::keyClick(field, Qt::Key_At, Qt::ShiftModifier);
  EXPECT_EQ(field->text(), "jq@");
  // These checks cover what the same keys do outside a field: Q collapses the chips, Shift+2 opens
  // the omnibar and J starts a glide.
  EXPECT_FALSE(state->ui->chipsCollapsed());
  EXPECT_FALSE(state->ui->omnibarVisible()) << "Shift+2 in a field types the at sign";
  EXPECT_EQ(viewport().keyboardScrollPendingDelta(), 0);

  state->openTarget(writePagesPdf(2, QStringLiteral("Second.pdf")));
  // A copy taken now, so the ids keep their places for the comparisons below. The tab just opened
  // is the active one; with two tabs, the step forward wraps round to the first and the step back
  // wraps round to the second.
  const QList<DocumentTabState> tabs = state->documents->tabs();
  ASSERT_EQ(tabs.size(), 2);
  click(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(state->documents->activeTabId(), tabs[0].id);
  // Qt reports Shift+Tab as Key_Backtab, so the reverse chord needs this key and not Key_Tab.
  click(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state->documents->activeTabId(), tabs[1].id);
  EXPECT_EQ(field->text(), "jq@");
  EXPECT_TRUE(field->hasFocus());

  // Outside a field the same chord is a key of its own: Shift+2 opens the structure palette.
  focus(view);
  QTest::keyClick(view, Qt::Key_At, Qt::ShiftModifier);
  EXPECT_TRUE(state->ui->omnibarVisible());
  EXPECT_EQ(state->commandText(), "@");
}

// A field whose Return lets go of the keyboard, and that stays on screen, is submitted once: the
// press its line edit passes on to the window is not handed to it again. The keyboard comes back.
TEST_F(KeyRoutingTest, AReturnThatLetsGoOfTheKeyboardSubmitsItsFieldOnce) {
  int submitted = 0;
  QObject::connect(field, &QLineEdit::returnPressed, field, [&] {
    ++submitted;
    // Dropping the focus inside the signal creates the case: the same press is still being
    // delivered while its field no longer has the keyboard.
    field->clearFocus();
  });
  focus(field);
  click(Qt::Key_Return);
  EXPECT_EQ(submitted, 1);
  // The test does not ask for the focus here; it must come back by itself, and the J below proves
  // that typing reaches the field again.
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  click(Qt::Key_J);
  EXPECT_EQ(field->text(), "j");
  EXPECT_EQ(submitted, 1);
}

TEST_F(KeyRoutingTest, EscapeLeavesAFieldThenClosesWhatOpenedLast) {
  state->openFind(SearchPresentation::sidebar);
  focus(field);
  click(Qt::Key_Escape);
  EXPECT_EQ(status(), "Unfocused");
  EXPECT_FALSE(field->hasFocus());
  EXPECT_TRUE(state->ui->findVisible()) << "the first Escape only leaves the field";
  // The first Escape took the focus from the field, and click needs a focused widget to send the
  // next one to.
  focus(view);
  click(Qt::Key_Escape);
  EXPECT_FALSE(state->ui->findVisible());

  // A text-input scope's Escape runs once and nothing else closes.
  state->ui->setShowAgentPanel(true);
  // An active thread gives the field an Escape of its own. That Escape clears the thread and is
  // used up by it, so the panel stays open.
  state->passageThreads->setActiveThreadId(QString("T1"));
  // A known text to compare with: had the general step that leaves a field run as well, the status
  // would read "Unfocused".
  state->statusStore->setCurrent("Reading");
  focus(field);
  click(Qt::Key_Escape);
  EXPECT_EQ(state->passageThreads->activeThreadId(), std::nullopt);
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(status(), "Reading") << "the field was not left by the unfocus step";

  // The omnibar closes on Escape with any modifier.
  focus(view);
  state->openOmnibar(QString());
  click(Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_FALSE(state->ui->omnibarVisible());

  // The field of an overlay over the window is the overlay's: one Escape closes the overlay and
  // nothing under it, the side panel included. The settings' fields are left first.
  state->ui->setActiveModal(ActiveModal::recentLibrary);
  focus(field);
  click(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_TRUE(state->ui->showAgentPanel());
  // Here two presses are needed. The first only leaves the field and says so, the second, sent
  // from the view, closes the modal; the panel underneath survives both.
  state->ui->setActiveModal(ActiveModal::settings);
  focus(field);
  click(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
  EXPECT_EQ(status(), "Unfocused");
  focus(view);
  click(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_TRUE(state->ui->showAgentPanel());
}

TEST_F(KeyRoutingTest, EscapeClosesWhatLiesHighestFirstWhicheverOpenedFirst) {
  UIStore& ui = *state->ui;
  // Couples a way to open a surface with a way to see whether it shows. The name is the key by
  // which the pairs below refer to it. The search sidebar and the find bar both read findVisible,
  // so those two cannot be told apart and must not be paired with each other.
  const struct Surface {
    const char* name;
    std::function<void()> open;
    std::function<bool()> shown;
  } surfaces[] = {
      {"study panel", [&] { ui.setShowAgentPanel(true); }, [&] { return ui.showAgentPanel(); }},
      {"search sidebar", [&] { state->openFind(SearchPresentation::sidebar); }, [&] { return ui.findVisible(); }},
      {"voice panel", [&] { state->voiceStore->setVisible(true); }, [&] { return state->voiceStore->visible(); }},
      {"region",
       [&] {
         ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 40, 40), {}});
       },
       [&] { return ui.visualRegionSelection().has_value(); }},
      {"find bar", [&] { state->openFind(SearchPresentation::overlay); }, [&] { return ui.findVisible(); }},
      {"thread card", [&] { state->passageThreads->setSelectedThreadId(QString("T1")); },
       [&] { return state->passageThreads->selectedThreadId().has_value(); }},
      {"X-Ray card", [&] { state->xray->setVisible(true); }, [&] { return state->xray->isVisible(); }},
      {"shortcut sheet", [&] { ui.setActiveModal(ActiveModal::hotkeys); },
       [&] { return ui.activeModal() == ActiveModal::hotkeys; }},
      {"expanded live panel", [&] { state->liveMode->setExpanded(true); }, [&] { return state->liveMode->expanded(); }},
  };
  // Returns a reference into the table, which lets the loop below compare surfaces by address. A
  // misspelt name is reported as a failure and yields the first entry, so the reference stays
  // valid.
  const auto surface = [&](const char* name) -> const Surface& {
    for (const Surface& s : surfaces) {
      if (qstrcmp(s.name, name) == 0) return s;
    }
    ADD_FAILURE() << name;
    return surfaces[0];
  };
  // Lower, upper (by what the reader sees lying over what); a same-layer pair closes the one opened
  // last first.
  const struct Pair {
    const char* lower;
    const char* upper;
    bool sameLayer;
  } pairs[] = {
      {"study panel", "X-Ray card", false},
      {"study panel", "thread card", false},
      {"search sidebar", "thread card", false},
      {"voice panel", "X-Ray card", false},
      {"region", "thread card", false},
      {"thread card", "shortcut sheet", false},
      {"X-Ray card", "shortcut sheet", false},
      {"voice panel", "expanded live panel", false},
      {"shortcut sheet", "expanded live panel", false},
      {"find bar", "X-Ray card", true},
  };
  for (const Pair& pair : pairs) {
    // Both orders are tried, because for different layers the order of opening must not matter,
    // while within one layer it alone decides.
    for (const bool lowerFirst : {true, false}) {
      SCOPED_TRACE(std::string(pair.lower) + " / " + pair.upper + (lowerFirst ? ", lower opened first" : ""));
      const Surface& first = surface(lowerFirst ? pair.lower : pair.upper);
      const Surface& second = surface(lowerFirst ? pair.upper : pair.lower);
      first.open();
      click(Qt::Key_Shift);  // a key between the two: each is seen showing at its own press
      second.open();
      // Opening the second surface must not have closed the first, or the Escapes below would
      // prove nothing.
      ASSERT_TRUE(first.shown() && second.shown());
      // For the study panel and the X-Ray card, the card closes first in both orders. The find bar
      // and the X-Ray card share a layer: with the find bar opened first the card closes first,
      // and with the card opened first the find bar does.
      const Surface& closesFirst = pair.sameLayer ? second : surface(pair.upper);
      const Surface& closesNext = &closesFirst == &first ? second : first;
      click(Qt::Key_Escape);
      EXPECT_FALSE(closesFirst.shown()) << closesFirst.name << " closes first";
      EXPECT_TRUE(closesNext.shown()) << closesNext.name << " stays for the next Escape";
      click(Qt::Key_Escape);
      // Leaves both closed, which the next round relies on, since the state is not rebuilt between
      // pairs.
      EXPECT_FALSE(closesNext.shown());
    }
  }

  // Two of one layer first seen at the same press: the later registered first.
  state->agent->setActiveHighlights({QStringLiteral("a passage")});
  // No key is pressed between the highlights and the region, so neither counts as opened earlier.
  // The order of registration decides, and regionSelection comes after agentHighlights there.
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 40, 40), {}});
  click(Qt::Key_Escape);
  EXPECT_FALSE(ui.visualRegionSelection().has_value());
  EXPECT_FALSE(state->agent->activeHighlights().isEmpty());
  click(Qt::Key_Escape);
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());

  // The document map closes silently.
  state->ui->setActiveModal(ActiveModal::documentMap);
  // Counting the events shows a silent close even if a message happened to repeat the current
  // text.
  const qsizetype posted = state->statusStore->events().size();
  click(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(state->statusStore->events().size(), posted);

  // A flashcard review in the quiz modal ends first; the modal closes next.
  state->ui->setQuizStudyMode(QuizStudyMode::flashcards);
  state->ui->setActiveModal(ActiveModal::quiz);
  state->flashcardStore->setIsReviewing(true);
  click(Qt::Key_Escape);
  EXPECT_FALSE(state->flashcardStore->isReviewing());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::quiz);
  click(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(status(), "Closed quiz");
}

TEST_F(KeyRoutingTest, TheSurfacesTakeTheSettingsWindowsPlaceAndEscapeClosesEachModalOnce) {
  QStringList surfaces;
  // The order of this list is checked as well as its names, because it settles which of two
  // surfaces in one layer closes first when both are first seen at the same press.
  for (const auto& surface : state->keymap->surfaces()) surfaces << surface->name;
  EXPECT_EQ(surfaces, (QStringList{"liveExpanded", "audioPlayer", "findSidebar", "agentHighlights", "regionSelection",
                                   "regionSelectionMode", "threadCard", "modal", "liveLayer", "liveListening",
                                   "popover", "xray"}));
  qsizetype settingsScopes = 0;
  // The comparison adds 1 for a match and 0 otherwise; the settings must have exactly one scope.
  for (const auto& scope : state->keymap->scopes()) settingsScopes += scope->name == "settingsModal";
  EXPECT_EQ(settingsScopes, 1);

  const struct {
    std::function<void()> open;
    const char* said;
  } modals[] = {
      {[this] { state->openSettings(); }, "Closed settings"},
      {[this] { state->ui->setActiveModal(ActiveModal::speedReader); }, "Closed speed reader"},
      {[this] { state->ui->setActiveModal(ActiveModal::passageThread); }, "Collapsed passage thread"},
      {[this] { state->openAutoScroll(std::nullopt); }, "Auto-scroll stopped"},
  };
  for (const auto& m : modals) {
    SCOPED_TRACE(m.said);
    m.open();
    ASSERT_TRUE(state->ui->activeModal());
    // Two handlers answering one Escape would post two messages, so a count of 7 has to become 8
    // and not 9.
    const qsizetype posted = state->statusStore->events().size();
    click(Qt::Key_Escape);
    EXPECT_EQ(state->ui->activeModal(), std::nullopt);
    EXPECT_EQ(status(), m.said);
    EXPECT_EQ(state->statusStore->events().size(), posted + 1) << "one Escape, one close";
  }
  // The last row opened auto-scroll, and closing its modal must also have ended the scrolling
  // itself.
  EXPECT_FALSE(state->autoScroll->visible());
  EXPECT_FALSE(viewport().isAutoScrolling());
}

TEST_F(KeyRoutingTest, ABoundKeyWinsOverAMenuShortcutAndAnUnboundChordReachesIt) {
  // A second tab, so that closing one leaves a count of 1 to check.
  state->openTarget(writePagesPdf(2, QStringLiteral("Second.pdf")));
  int closes = 0;
  int others = 0;
  int quits = 0;
  // The three actions stand for three cases: Ctrl+W is bound in the key map too, Ctrl+E is not
  // bound there, and Ctrl+Q is left to the menu. The window is their parent and deletes them.
  auto* close = new QAction(window.get());
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  QObject::connect(close, &QAction::triggered, [&] { ++closes; });
  auto* other = new QAction(window.get());
  other->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  QObject::connect(other, &QAction::triggered, [&] { ++others; });
  auto* quit = new QAction(window.get());
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
  // A shortcut works only once its action has been added to a widget of the window.
  window->addActions({close, other, quit});

  click(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(state->documents->tabs().size(), 1) << "the key map closed the tab";
  EXPECT_EQ(closes, 0);
  click(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(others, 1);
  click(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1) << "Ctrl+Q is never the key map's";

  // Each press is routed once, however many deliveries it takes.
  click(Qt::Key_Q);
  EXPECT_TRUE(state->ui->chipsCollapsed());
  // A toggle shows double routing: a press handled twice would leave the chips as they were.
  click(Qt::Key_Q);
  EXPECT_FALSE(state->ui->chipsCollapsed());
}

TEST_F(KeyRoutingTest, SpaceOverTheLiveQuizTapsToggleTheSpeechAndAHoldMovesOn) {
  QuizStore& quiz = *state->quiz;
  // Three questions leave room to see a move too many: one step ends at index 1, two would end at
  // index 2. The first is already answered, the others are not.
  QuizQuestionState answered;
  answered.id = "Q1";
  answered.options = {"a", "b", "c", "d"};
  answered.selectedIndex = 0;
  QuizQuestionState next = answered;
  next.id = "Q2";
  next.selectedIndex.reset();
  quiz.setQuestions({answered, next, next});
  quiz.setIndex(0);
  quiz.setLiveOverlayVisible(true);
  // Opens the quiz modal as well, so its own Space binding competes with the overlay for the key.
  state->ui->expandQuizToModal();
  ASSERT_TRUE(state->liveQuizOverlayOwnsKeyboard());
  QSignalSpy speech(state.get(), &AppState::audioInputsPausedForSpeech);

  // Two taps toggle the speech twice and never move on, the quiz modal's Space binding giving way.
  click(Qt::Key_Space);
  click(Qt::Key_Space);
  // Runs well past the 0.24 s of a hold, so a hold still counting after a tap's release would move
  // the question on here.
  advance(0.5);
  EXPECT_EQ(speech.count(), 2);
  EXPECT_EQ(quiz.index(), 0);

  // A hold: the repeats are swallowed, the question moves on once after 0.24 s, the release
  // toggles nothing.
  QTest::keyPress(view, Qt::Key_Space);
  advance(0.1);
  // Built by hand for its last argument, which marks the event as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(view, &repeat);
  EXPECT_EQ(quiz.index(), 0);
  // The press is now 0.3 s old and the repeat 0.2 s. Had the repeat started the count afresh, 0.24
  // s would not have passed and the index would still be 0.
  advance(0.2);
  EXPECT_EQ(quiz.index(), 1);
  QTest::keyRelease(view, Qt::Key_Space);
  EXPECT_EQ(speech.count(), 2);
  EXPECT_EQ(quiz.index(), 1);
}

TEST_F(KeyRoutingTest, MetaAltIsPushToTalkAndShiftAltTheLiveModifier) {
  using namespace ModifierFlags;
  // Counts the events that carry exactly this message, over the whole history, which shows a
  // repeat that the current status would hide.
  const auto posted = [this](const QString& message) {
    qsizetype count = 0;
    for (const StatusEvent& event : state->statusStore->events()) count += event.message == message;
    return count;
  };
  // The flags are handed over directly, without key events. The second, identical call is a chord
  // still held and must not announce itself again.
  state->handleFlagsChanged(control | option);
  state->handleFlagsChanged(control | option);
  EXPECT_TRUE(state->pushToTalkHotkeyDown());
  EXPECT_EQ(posted("Voice input disabled"), 1) << "held on, it says so once";
  // Nothing listens with voice input off: no voice mode is left behind for the next Escape.
  EXPECT_FALSE(state->agent->voiceModeEnabled());
  EXPECT_FALSE(state->agent->liveResponseVisible());
  state->ui->setShowAgentPanel(true);
  click(Qt::Key_Escape);
  EXPECT_FALSE(state->ui->showAgentPanel()) << "Escape closes what the reader sees";

  // Adding Shift releases it (voice mode, when it is on, is ready again); the next change may start
  // the live modifier. (The Escape above came without the chord, which let it go.)
  state->handleFlagsChanged(control | option);
  ASSERT_TRUE(state->pushToTalkHotkeyDown());
  // The press did not turn voice mode on, as voice input is disabled, so it is set by hand to
  // reach the branch that reports "Live ready".
  state->agent->setVoiceModeEnabled(true);
  state->handleFlagsChanged(control | option | shift);
  EXPECT_FALSE(state->pushToTalkHotkeyDown());
  EXPECT_EQ(state->agent->voiceStatus(), "Live ready");
  state->agent->setVoiceModeEnabled(false);
  state->handleFlagsChanged(shift | option);
  EXPECT_EQ(status(), "Use Meta+Alt hold-to-talk for agent voice");
  state->handleFlagsChanged(shift | option);
  EXPECT_EQ(posted("Use Meta+Alt hold-to-talk for agent voice"), 1);

  // Released while neither listening nor in voice mode: nothing changes.
  state->handleFlagsChanged(none);
  state->agent->setVoiceModeEnabled(false);
  state->agent->setVoiceStatus("idle");
  state->handleFlagsChanged(control | option);
  state->agent->setVoiceModeEnabled(false);
  // Set again after the press, so that any text written by the release would replace "idle" and
  // show.
  state->agent->setVoiceStatus("idle");
  state->handleFlagsChanged(none);
  EXPECT_FALSE(state->pushToTalkHotkeyDown());
  EXPECT_EQ(state->agent->voiceStatus(), "idle");
}

}  // namespace KeyRoutingTesting

/*
 * Checks the key bindings and the bundle of actions behind them on a real application state,
 * driven by a manual clock. Some tests call the bundle from hotkeyRuntime() directly; the others
 * send key events through the state's controller, which is handed that same bundle. Results are
 * read back from the stores: the status message, the open tabs, the modal, the voice rate. The
 * reading keys also need a PDF view hooked into the viewport controller, which the whole process
 * shares, so the fixture has to unhook it before the view goes.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/HotkeyController.h"
#include "commands/HotkeyRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardStore.h"
#include "narration/VoiceStore.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizRuntime.h"
#include "support/ManualClockFixture.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"
#include "xray/XRayStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace HotkeyRuntimeTesting {
constexpr quint64 ctrlKey = ModifierFlags::command;
constexpr quint64 shiftKey = ModifierFlags::shift;

namespace {
// The application state's own hotkey runtime and controller, on the manual clock.
class HotkeyRuntimeTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
  }
  // The order matters. The shared controller outlives the test, so it must let go of the view
  // before the view is destroyed. The view shows a document obtained from the state's driver, so
  // it goes before the state.
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  // Returns whether the controller took the key. A key is given either by its characters or, with
  // empty characters, by its code alone; in that case charactersIgnoringModifiers stays unset. The
  // bundle is fetched anew for each press.
  bool press(const QString& characters, quint64 modifiers = 0, KeyCode code = 0xFFFF) {
    KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = modifiers;
    if (!characters.isEmpty()) event.charactersIgnoringModifiers = characters;
    return state->hotkeyController->handle(event, state->hotkeyRuntime());
  }
  QString status() const { return state->statusStore->current(); }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};
}  // namespace

TEST_F(HotkeyRuntimeTest, ABundleOutlivingTheStateAnswersItsFallbacks) {
  // With text in the field the first answer is false, so the true after the reset can only be the
  // fallback and not a remembered value.
  state->setCommandText("typed");
  const HotkeyRuntime runtime = state->hotkeyRuntime();
  EXPECT_FALSE(runtime.commandTextIsEmpty());
  state.reset();
  EXPECT_TRUE(runtime.commandTextIsEmpty()) << "the key handler then treats the command bar as empty";
  EXPECT_FALSE(runtime.agentVoiceListening());
  EXPECT_FALSE(runtime.liveLayerVisible());
  EXPECT_FALSE(runtime.liveLayerActivelyListening());
  EXPECT_FALSE(runtime.hasAgentHighlights());
  EXPECT_FALSE(runtime.isLiveModeRecording());
  EXPECT_EQ(runtime.getLastGAt(), std::nullopt);
  EXPECT_FALSE(runtime.documentRuntime().documents);
  EXPECT_FALSE(runtime.quizRuntime().quiz);
  EXPECT_FALSE(runtime.ui);
  EXPECT_FALSE(runtime.quizController.data());
  // Actions do nothing.
  runtime.adjustAudioRate(1);
  runtime.requestCommandBarFocus(true);
  runtime.stopLiveLayerActivity();
  runtime.setLastGAt(Clock::TimePoint{});
}

// A step lands on a multiple of 0.25 instead of just adding it: 1.1 goes up to 1.25, not 1.35. The
// bounds are 0.5 and 3.0, so 2.9 stops at 3.0 and 0.5 stays put when stepped down. The message
// keeps at least one decimal, as in 3.0x.
TEST_F(HotkeyRuntimeTest, TheRateStepsInQuartersWithinItsBounds) {
  const HotkeyRuntime runtime = state->hotkeyRuntime();
  const struct {
    float rate;
    int step;
    float after;
    const char* message;
  } cases[] = {
      {2.9f, 1, 3.0f, "Voice speed 3.0x"},
      {0.5f, -1, 0.5f, "Voice speed 0.5x"},
      {1.1f, 1, 1.25f, "Voice speed 1.25x"},
  };
  for (const auto& c : cases) {
    state->voiceStore->setRate(c.rate);
    runtime.adjustAudioRate(c.step);
    EXPECT_FLOAT_EQ(state->voiceStore->rate(), c.after);
    EXPECT_EQ(status(), c.message);
  }
}

TEST_F(HotkeyRuntimeTest, TheSmallActionsOfTheBundle) {
  const HotkeyRuntime runtime = state->hotkeyRuntime();
  // The events are counted because the current message alone would not reveal the same text posted
  // twice.
  const qsizetype posted = state->statusStore->events().size();
  runtime.closeXRay();
  EXPECT_FALSE(state->xray->isVisible());
  EXPECT_EQ(state->statusStore->events().size(), posted) << "a hidden X-Ray is left alone";
  state->xray->show(std::nullopt);
  runtime.closeXRay();
  EXPECT_FALSE(state->xray->isVisible());

  // The ":" key opens the field on ":" alone: a text left in it, or else the newest command run,
  // is offered as its suggestion, never put before what is typed next.
  state->setCommandHistory({":open ~/a.pdf", "what is a delta", "/river"});
  // The history is listed newest first, and this text must win over its first entry, ":open
  // ~/a.pdf".
  state->setCommandText("p 12");
  runtime.requestCommandBarFocus(true);
  EXPECT_EQ(state->commandText(), ":");
  EXPECT_EQ(state->commandSuggestion(), "p 12");
  EXPECT_TRUE(state->ui->omnibarVisible());
  runtime.requestCommandBarFocus(true);
  EXPECT_EQ(state->commandSuggestion(), "p 12") << "still offered while only the colon is typed";
  // Emptying the field also drops the suggestion, so the next request has no text to offer and
  // falls back on the history.
  state->setCommandText({});
  EXPECT_EQ(state->commandSuggestion(), std::nullopt) << "what is typed replaces it";
  runtime.requestCommandBarFocus(true);
  EXPECT_EQ(state->commandText(), ":");
  EXPECT_EQ(state->commandSuggestion(), ":open ~/a.pdf");

  runtime.stopLiveLayerActivity();
  EXPECT_EQ(status(), "Live activity stopped");
  runtime.closeLiveLayer();
  EXPECT_EQ(status(), "Cleared");

  // Must run before any document is opened: the same call focuses the deck on the current document
  // once there is one.
  runtime.openFlashcards();
  EXPECT_EQ(state->ui->quizStudyMode(), QuizStudyMode::flashcards) << "no document: every document's cards";
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->flashcardStore->focusedDocId(), std::nullopt);
  state->openTarget(writePagesPdf(2, "Cards.pdf"));
  runtime.openFlashcards();
  EXPECT_EQ(state->flashcardStore->focusedDocId(), state->documents->currentDocumentId())
      << "a review of the open document's cards";

  runtime.openRecentLibraryModal();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary);
  EXPECT_EQ(status(), "New tab");
}

TEST_F(HotkeyRuntimeTest, CtrlDigitsAndBracketsPickDocumentTabs) {
  QList<QUuid> tabs;
  for (const char* name : {"One.pdf", "Two.pdf", "Three.pdf"}) {
    state->openTarget(writePagesPdf(2, name));
    // Each opened document becomes the active tab, so its id is read right after opening. The loop
    // ends with the third tab active.
    tabs << *state->documents->activeTabId();
  }
  EXPECT_TRUE(press("1", ctrlKey));
  EXPECT_EQ(state->documents->activeTabId(), tabs[0]);
  // Digits count tabs from one, so 0 picks none and the key is left unhandled.
  EXPECT_FALSE(press("0", ctrlKey));
  EXPECT_TRUE(press("}", ctrlKey | shiftKey));
  EXPECT_EQ(state->documents->activeTabId(), tabs[1]);
  // With Shift held, a bracket works in its plain form as well as in the shifted form used above.
  EXPECT_TRUE(press("[", ctrlKey | shiftKey));
  EXPECT_EQ(state->documents->activeTabId(), tabs[0]);
  state->ui->setSidePanelTab(SidePanelTab::quiz);
  // Without Shift the bracket moves through the side panel's tabs and leaves the document tab
  // alone.
  EXPECT_TRUE(press("]", ctrlKey));
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::audio);
  EXPECT_EQ(state->documents->activeTabId(), tabs[0]);
  EXPECT_TRUE(press("w", ctrlKey));
  EXPECT_EQ(state->documents->tabs().size(), 2);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
}

// Through the real bundle over the manual: page keys, fit width, the shortcut sheet, auto-scroll.
TEST_F(HotkeyRuntimeTest, TheReadingKeysActOnTheManual) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFile::exists(manual)) GTEST_SKIP() << "octave-doc is not installed";
  view = std::make_unique<PdfView>();
  view->resize(900, 700);
  view->show();
  state->openTarget(manual);
  ASSERT_TRUE(state->documents->driver());
  view->setDocument(*state->documents->driver()->pdfDocument());
  DocumentViewportController::shared().setPdfView(view.get());
  state->refreshViewportStatus();
  // The total comes from the driver, so the test holds for a manual of another length.
  const QString pages = "/" + QString::number(state->documents->driver()->pageCount());
  UIStore& ui = *state->ui;

  // The arrow arrives as a bare key code and the l below as a character; both go one page forward,
  // from 1 to 2 to 3.
  EXPECT_TRUE(press({}, 0, KeyCodes::rightArrow));
  EXPECT_EQ(ui.viewportPageText(), "p.2" + pages);
  EXPECT_TRUE(press("l"));
  EXPECT_EQ(ui.viewportPageText(), "p.3" + pages);
  EXPECT_TRUE(press("w"));
  EXPECT_TRUE(DocumentViewportController::shared().fitsWidth());
  EXPECT_EQ(ui.viewportZoomText(), QString::number(qRound(view->scaleFactor() * 100)) + "%");

  EXPECT_TRUE(press("?", shiftKey));
  EXPECT_EQ(ui.activeModal(), ActiveModal::hotkeys);
  EXPECT_EQ(status(), "Hotkeys");
  EXPECT_TRUE(press("?", shiftKey));
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_EQ(status(), "Closed hotkeys");

  EXPECT_TRUE(press("a"));
  EXPECT_EQ(ui.activeModal(), ActiveModal::autoScroll);
  EXPECT_TRUE(DocumentViewportController::shared().isAutoScrolling());
  EXPECT_TRUE(press("a"));
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_FALSE(DocumentViewportController::shared().isAutoScrolling());
  EXPECT_EQ(status(), "Auto-scroll stopped");
}

}  // namespace HotkeyRuntimeTesting

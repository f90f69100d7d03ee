/*
 * Checks the CommandRuntime bundle that AppState hands out: pointers to its stores and
 * controllers, calls that make further bundles, and callbacks that act on the state. The first
 * test runs the callbacks one after another on a single state and looks for the effect of each.
 * The others show that bundles made separately act on the same state, and that one kept after the
 * state is destroyed reads null and does nothing. The fixture builds the state on a manual clock
 * and gives it fake file panels, which record the requests made to them.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/CommandRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/DocumentEditingSession.h"
#include "editing/EditingTestSupport.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "speed_reader/AutoScrollStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/FakeFileManager.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/SettleWork.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "xray/XRayStore.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
class CommandRuntimeTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    auto owned = std::make_unique<FakeFilePanels>();
    panels = owned.get();
    state->setFilePanels(std::move(owned));
  }
  void TearDown() override {
    // The selection lives in a process-wide controller and outlasts the state. Left in place, it
    // would be seen by the next test that asks for an active selection.
    DocumentViewportController::shared().setWebSelection(QString(), QString());
    // Also runs after a test that destroyed the state itself, where the reset of an empty pointer
    // does nothing.
    state.reset();
    ManualClockTest::TearDown();
  }

  QString status() const { return state->statusStore->current(); }

  std::unique_ptr<AppState> state;
  // Borrowed from the state, which owns it. It is valid only as long as the state keeps these
  // panels: not after state.reset() or another setFilePanels().
  FakeFilePanels* panels = nullptr;
};
}  // namespace

// Walks through the callbacks on one state, so the rows depend on their order. exportComments
// stands on both sides of addComment: first there is nothing to export, then one comment.
// saveEdits and showEditPreview use the session that beginEditing opened, and the rows after
// clearAllStateFromCommand run without a document. A new row has to fit what the earlier ones
// leave behind.
TEST_F(CommandRuntimeTest, EveryFieldReachesItsTarget) {
  // Later rows rely on this text and name: the markdown export looks for "first page", the find
  // searches for "first", and several status messages speak of Notes.
  const QString notes = EditingTest::write("Notes.md", "# Notes\n\nA first page.\n");
  state->openTarget(notes);
  // Text documents are read off the main thread.
  ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == notes; })) << status().toStdString();
  FakeFileManager files;
  // createMarkdownDocumentFromClipboard expects a clipboard without text, and the clipboard is
  // shared with whatever ran before.
  QGuiApplication::clipboard()->clear();

  const CommandRuntime runtime = state->commandRuntime();
  // Compares addresses, which shows that the bundle points at this state's own objects and not at
  // copies.
  EXPECT_EQ(runtime.ui.data(), state->ui.get());
  EXPECT_EQ(runtime.status.data(), state->statusStore.get());
  EXPECT_EQ(runtime.speedReaderController.data(), state->speedReaderController.get());
  EXPECT_EQ(runtime.quizController.data(), state->quizController.get());
  EXPECT_EQ(runtime.voiceController.data(), state->voiceController.get());
  EXPECT_EQ(runtime.flashcardController.data(), state->flashcardController.get());
  EXPECT_EQ(runtime.flashcardRuntime().flashcards.data(), state->flashcardStore.get());
  EXPECT_EQ(runtime.speedReaderRuntime().speedReader.data(), state->speedReader.get());
  EXPECT_EQ(runtime.quizRuntime().quiz.data(), state->quiz.get());
  EXPECT_EQ(runtime.voiceRuntime().voiceStore.data(), state->voiceStore.get());

  // Each callback in turn, on a blank status line: what its target does and says. In the order
  // of the bundle, except that the editing words follow :edit and the thread, assistant and live
  // words come once Clear State has closed the document.
  const struct {
    const char* field;
    std::function<void()> call;
    // Polled until it is true or the wait gives up, so it may run many times and should change
    // nothing. In the hasActiveTextSelection row the roles are turned round: call sets the
    // selection and this asks the bundle about it.
    std::function<bool()> reached;
  } cases[] = {
      {"toggleDarkMode", [&] { runtime.uiController.toggleDarkMode(); }, [&] { return !state->ui->isDarkMode(); }},
      {"showAgentPanelTab", [&] { runtime.uiController.showAgentPanelTab(SidePanelTab::progress); },
       [&] { return state->ui->showAgentPanel() && state->ui->sidePanelTab() == SidePanelTab::progress; }},
      {"refreshViewportStatus",
       [&] {
         // A marker for the refresh to overwrite. Without it, a page text that was right already
         // would look the same before and after, and the row could not tell whether the callback
         // did anything.
         state->ui->setViewportPageText("stale");
         runtime.refreshViewportStatus();
       },
       [&] { return state->ui->viewportPageText() != "stale"; }},
      {"jumpBackToPreviousLocation", [&] { runtime.jumpBackToPreviousLocation(); },
       [&] { return status() == "No previous location"; }},
      {"openWithDialog", [&] { runtime.openWithDialog(); }, [&] { return panels->openRequests.size() == 1; }},
      {"openTarget", [&] { runtime.openTarget(QDir(TestEnvironment::home()).filePath("absent.pdf")); },
       [&] { return status() == "File not found: " + QDir(TestEnvironment::home()).filePath("absent.pdf"); }},
      {"createMarkdownDocumentFromClipboard", [&] { runtime.createMarkdownDocumentFromClipboard(); },
       [&] { return status() == "Clipboard has no text"; }},
      {"saveAsWorkspace", [&] { runtime.saveAsWorkspace(); },
       [&] { return waitUntil([&] { return panels->folderRequests.size() == 1; }); }},
      // A quick reread may already have ended within the call: its start is in the status history.
      {"refreshCurrentDocument", [&] { runtime.refreshCurrentDocument(); },
       [&] {
         return std::ranges::any_of(state->statusStore->events(),
                                    [](const StatusEvent& event) { return event.message == "Refreshing Notes..."; });
       }},
      {"openRecentLibraryModal", [&] { runtime.openRecentLibraryModal(); },
       [&] { return state->ui->activeModal() == ActiveModal::recentLibrary && status() == "New tab"; }},
      {"openRecentDocument", [&] { runtime.openRecentDocument(7); },
       [&] { return status() == "Recent index out of range"; }},
      {"exportMarkdownArtifact", [&] { runtime.exportMarkdownArtifact("1"); },
       [&] {
         return status() == "Copied markdown to clipboard" &&
                QGuiApplication::clipboard()->text().contains("first page");
       }},
      {"exportPDFSliceArtifact", [&] { runtime.exportPDFSliceArtifact("1"); },
       [&] { return status() == "PDF slice requires an open PDF-backed document"; }},
      {"createStudyArtifact", [&] { runtime.createStudyArtifact("flow 1"); },
       [&] { return status() == "Study artifacts need a Gemini API key"; }},
      {"openStudyArtifacts", [&] { runtime.openStudyArtifacts(); },
       [&] { return state->ui->activeModal() == ActiveModal::xray; }},
      {"clearAudio", [&] { runtime.clearAudio("not pages"); },
       [&] { return status().startsWith("Usage: :clearaudio"); }},
      {"listAudio", [&] { runtime.listAudio(); },
       [&] { return state->ui->sidePanelTab() == SidePanelTab::audio && status() == "0 audio items"; }},
      {"loadSettingsFromDotEnv",
       [&] {
         // The folder has to exist before the file is written into it. The model name is made up
         // for this row, so finding it in the settings shows that the file was read.
         QDir().mkpath(QDir(TestEnvironment::home()).filePath(".tarnwick"));
         EditingTest::write(".tarnwick/.env", "GEMINI_MODEL=from-the-file\n");
         runtime.loadSettingsFromDotEnv();
       },
       [&] { return state->settings->geminiModel() == "from-the-file"; }},
      {"openFind", [&] { runtime.openFind(QString("first")); },
       [&] { return state->ui->findVisible() && state->ui->findQuery() == "first"; }},
      {"openAutoScroll", [&] { runtime.openAutoScroll(2.0); },
       [&] { return status() == "Open a PDF to use :autoscroll"; }},
      {"closeAutoScroll",
       [&] {
         // Opens the modal first, because a close with nothing open would pass the modal half of
         // the check without doing anything.
         state->ui->setActiveModal(ActiveModal::autoScroll);
         runtime.closeAutoScroll();
       },
       [&] { return !state->ui->activeModal() && status() == "Auto-scroll stopped"; }},
      {"exportComments", [&] { runtime.exportComments(); }, [&] { return status() == "No comments to export"; }},
      {"addComment", [&] { runtime.addComment("worth a note"); },
       [&] { return state->progress->comments().size() == 1; }},
      {"hasActiveTextSelection",
       [&] { DocumentViewportController::shared().setWebSelection("selected words", QString()); },
       [&] { return runtime.hasActiveTextSelection(); }},
      {"exportComments", [&] { runtime.exportComments(); }, [&] { return status() == "Comments copied · 1 comment"; }},
      {"revealCurrentDocumentInFinder", [&] { runtime.revealCurrentDocumentInFinder(); },
       [&] { return files.shown.size() == 1 && status() == "Revealed Notes.md in File Manager"; }},
      {"copyCurrentDocumentPath", [&] { runtime.copyCurrentDocumentPath(); },
       [&] { return QGuiApplication::clipboard()->text() == notes; }},
      {"startVisualRegionSelection", [&] { runtime.startVisualRegionSelection(); },
       [&] { return status() == "Region selection is available for PDFs first"; }},
      {"copySelectedRegionImage", [&] { runtime.copySelectedRegionImage(); },
       [&] { return status() == "Select a region first with :region"; }},
      {"copyOCRTextForSelectedRegion", [&] { runtime.copyOCRTextForSelectedRegion(); },
       [&] { return status() == "Select a region first with :region"; }},
      {"speakOCRTextForSelectedRegion", [&] { runtime.speakOCRTextForSelectedRegion(); },
       [&] { return status() == "Select a region first with :region"; }},
      {"runOCRCommand", [&] { runtime.runOCRCommand("1"); },
       [&] { return status() == "OCR is available for PDFs first"; }},
      {"addTextNote", [&] { runtime.addTextNote("a note"); },
       [&] { return status() == "Open a PDF to add a text note"; }},
      {"runXRay", [&] { runtime.runXRay(std::nullopt); }, [&] { return status() == "X-Ray: no document loaded"; }},
      {"beginEditing", [&] { runtime.beginEditing(); },
       [&] { return state->documents->editingSession() && status() == "Editing Notes"; }},
      {"saveEdits", [&] { runtime.saveEdits(); }, [&] { return status() == "Edits saved"; }},
      {"showEditPreview", [&] { runtime.showEditPreview(); },
       [&] {
         // The session is the one beginEditing opened two rows earlier; saving does not end it.
         return state->documents->editingSession()->markdownLayout() == DocumentEditingSession::MarkdownLayout::preview;
       }},
      {"csvAction", [&] { runtime.csvAction("undo"); }, [&] { return status() == "Open a CSV file first"; }},
      {"codeAction", [&] { runtime.codeAction("save"); }, [&] { return status() == "Open a code file first"; }},
      {"clearAllStateFromCommand", [&] { runtime.clearAllStateFromCommand(); },
       [&] { return status() == "Cleared" && !state->documents->driver(); }},
      {"addThreadCommentWithAIAnchor", [&] { runtime.addThreadCommentWithAIAnchor("why so?"); },
       [&] { return status() == "No document open"; }},
      {"searchComments", [&] { runtime.searchComments("proof"); },
       [&] {
         return state->passageThreads->searchQuery() == "proof" && state->ui->sidePanelTab() == SidePanelTab::threads &&
                status() == "Searching threads · proof";
       }},
      {"injectProofDemo", [&] { runtime.injectProofDemo(); },
       [&] { return status() == "Add a thread on a passage first, then run :proofdemo"; }},
      {"clearAgentPanel", [&] { runtime.clearAgentPanel(); }, [&] { return status() == "Agent panel cleared"; }},
      {"liveModeCommand", [&] { runtime.liveModeCommand("neither"); },
       [&] {
         // An unknown word brings the usage text, yet the audio tab is still selected.
         return status() == "Usage: :live [stop|open|replay|file]" && state->ui->sidePanelTab() == SidePanelTab::audio;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Keeps a message from an earlier row from passing this one. Three neighbouring rows expect
    // the same text, "Select a region first with :region"; without the blank, the second and third
    // would pass even if their callbacks did nothing.
    state->statusStore->setCurrentText(QString());
    c.call();
    // Some targets answer from a coroutine or a worker after the call returns; what one starts
    // ends before the next case clears the status line.
    EXPECT_TRUE(waitUntil(c.reached)) << "status: " << status().toStdString();
    // A failed check above lets the table go on, but unfinished work stops the test, since it
    // could write into the status line of the next row.
    ASSERT_TRUE(settleWork());
  }
}

// Two bundles stay alive together here and are used in turn, the newer one first, to show that
// making the second does not cut off the first.
TEST_F(CommandRuntimeTest, EachCommandGetsItsOwnBundleAndAKeptOneStillActs) {
  const CommandRuntime first = state->commandRuntime();
  const CommandRuntime second = state->commandRuntime();
  EXPECT_EQ(first.ui.data(), second.ui.data());
  second.openStudyArtifacts();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::xray);
  first.openRecentLibraryModal();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary) << "the first bundle, used after the second";

  // The document bundle behind a forwarding callback is built when it is called: dialogs given
  // after the command bundle was made are the ones shown.
  auto later = std::make_unique<FakeFilePanels>();
  // Taken before the move, as in SetUp. From the next call on, the fixture's panels member must
  // not be used.
  FakeFilePanels* laterPanels = later.get();
  state->setFilePanels(std::move(later));
  first.openWithDialog();
  EXPECT_EQ(laterPanels->openRequests.size(), 1);
}

// Keeps a bundle while its state is destroyed, then uses its parts. The pointers must read null,
// not dangle, and the callbacks must return quietly. There is little to check after the calls,
// because coming through them without a crash is the result.
TEST_F(CommandRuntimeTest, ABundleKeptPastTheStateReadsNullAndDoesNothing) {
  // Gives hasActiveTextSelection a true answer to report both before and after the state is gone.
  // With no selection, the last check could not tell a working callback from one that merely
  // returns false.
  DocumentViewportController::shared().setWebSelection("selected words", QString());
  const CommandRuntime runtime = state->commandRuntime();
  ASSERT_TRUE(runtime.hasActiveTextSelection());
  state.reset();

  const std::initializer_list<const void*> pointers = {runtime.ui.data(),
                                                       runtime.status.data(),
                                                       runtime.speedReaderController.data(),
                                                       runtime.quizController.data(),
                                                       runtime.voiceController.data(),
                                                       runtime.flashcardController.data()};
  for (const void* pointer : pointers) EXPECT_EQ(pointer, nullptr);
  // The nested bundles can still be asked for; they come back with null pointers.
  EXPECT_EQ(runtime.flashcardRuntime().flashcards.data(), nullptr);
  EXPECT_EQ(runtime.speedReaderRuntime().speedReader.data(), nullptr);
  EXPECT_EQ(runtime.quizRuntime().quiz.data(), nullptr);
  EXPECT_EQ(runtime.voiceRuntime().voiceStore.data(), nullptr);

  // Every callback once: none reaches the gone state (each would crash if it did).
  runtime.uiController.toggleDarkMode();
  runtime.uiController.showAgentPanelTab(SidePanelTab::quiz);
  // The lists group the callbacks by signature, here those without arguments. They are written out
  // by hand, so a callback added to the bundle is not covered until it joins a list or gets a call
  // of its own below.
  for (const std::function<void()>& call : {runtime.refreshViewportStatus,
                                            runtime.jumpBackToPreviousLocation,
                                            runtime.openWithDialog,
                                            runtime.createMarkdownDocumentFromClipboard,
                                            runtime.saveAsWorkspace,
                                            runtime.refreshCurrentDocument,
                                            runtime.openRecentLibraryModal,
                                            runtime.openStudyArtifacts,
                                            runtime.listAudio,
                                            runtime.loadSettingsFromDotEnv,
                                            runtime.closeAutoScroll,
                                            runtime.clearAllStateFromCommand,
                                            runtime.clearAgentPanel,
                                            runtime.injectProofDemo,
                                            runtime.exportComments,
                                            runtime.revealCurrentDocumentInFinder,
                                            runtime.copyCurrentDocumentPath,
                                            runtime.startVisualRegionSelection,
                                            runtime.copySelectedRegionImage,
                                            runtime.copyOCRTextForSelectedRegion,
                                            runtime.speakOCRTextForSelectedRegion,
                                            runtime.beginEditing,
                                            runtime.saveEdits,
                                            runtime.showEditPreview}) {
    call();
  }
  // "1" is an argument that a live state accepts, for instance as the page for a markdown export.
  // A callback that missed the gone state would therefore go on to use it instead of stopping at a
  // usage message.
  for (const std::function<void(const QString&)>& call :
       {runtime.openTarget, runtime.exportMarkdownArtifact, runtime.exportPDFSliceArtifact, runtime.createStudyArtifact,
        runtime.clearAudio, runtime.addComment, runtime.addThreadCommentWithAIAnchor, runtime.searchComments,
        runtime.runOCRCommand, runtime.addTextNote, runtime.liveModeCommand, runtime.csvAction, runtime.codeAction}) {
    call("1");
  }
  // These take other argument types and fit neither list.
  runtime.openRecentDocument(1);
  runtime.openFind(QString("x"));
  runtime.runXRay(QString("x"));
  runtime.openAutoScroll(2.0);
  // The selection is the viewer's, not the state's: it is still there to be asked about.
  EXPECT_TRUE(runtime.hasActiveTextSelection());
}

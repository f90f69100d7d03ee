#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/EditRecovery.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/NativeCodeEditor.h"
#include "editing/views/NativeMarkdownEditor.h"
#include "support/FakeEditingQuestions.h"
#include "support/InWindowFixture.h"
#include "support/ScopedEditedFileWriter.h"
#include "support/Waiting.h"
#include "viewer/views/TopBarTabsView.h"

#include <QPlainTextEdit>

namespace {
// The window with the questions about edits answered by a fake, and closing the window asking
// the state first, as the application wires it.
class UnsavedEditsInWindowTest : public InWindowTest {
 protected:
  void SetUp() override {
    InWindowTest::SetUp();
    answerWith(questions);
  }
  void answerWith(FakeEditingQuestions*& answering) {
    auto fake = std::make_unique<FakeEditingQuestions>();
    answering = fake.get();
    state->setEditingQuestions(std::move(fake));
    window->setCloseGuard([this] { return state->confirmQuit(); });
  }

  // A Markdown file with keys its editor has not yet copied into the session, left for a Python
  // file edited in its own tab.
  void editTwoFiles() {
    notes = write(QStringLiteral("notes.md"), "# Notes\n");
    open(notes);
    auto* markdown = qobject_cast<DocumentEditorView*>(beginEditing());
    ASSERT_TRUE(markdown);
    QPlainTextEdit& text = *markdown->markdownEditor()->textView();
    text.moveCursor(QTextCursor::End);
    QTest::keyClicks(&text, QStringLiteral("typed"));
    tool = write(QStringLiteral("tool.py"), "x = 1\n");
    open(tool);
    auto* code = qobject_cast<DocumentEditorView*>(beginEditing());
    ASSERT_TRUE(code);
    CodeTextView& view = *code->codeEditor()->textView();
    view.setSelectionSpan({5, 0});
    QTest::keyClicks(&view, QStringLiteral("0"));
  }

  FakeEditingQuestions* questions = nullptr;
  QString notes;
  QString tool;
};
}  // namespace

TEST_F(UnsavedEditsInWindowTest, CancelKeepsTheWindowAndEveryEdit) {
  editTwoFiles();
  questions->unsavedAnswer = UnsavedEditsChoice::cancel;
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(questions->asked.size(), 1);
  EXPECT_EQ(questions->asked[0].occasion, UnsavedEditsQuestion::Occasion::quit);
  EXPECT_EQ(questions->asked[0].fileNames, (QStringList{"notes.md", "tool.py"})) << "both files, named once";
  EXPECT_EQ(contents(notes), "# Notes\n");
  EXPECT_EQ(contents(tool), "x = 1\n");
  EXPECT_TRUE(state->documents->tabHasUnsavedEdits(state->documents->tabs()[0].id));
  EXPECT_EQ(state->documents->editingSession()->text(), "x = 10\n");
  EXPECT_FALSE(state->quitConfirmed());
}

TEST_F(UnsavedEditsInWindowTest, SaveAllWritesEveryFileAndAsksNoMore) {
  editTwoFiles();
  questions->unsavedAnswer = UnsavedEditsChoice::save;
  {
    // A save that fails keeps everything, and says why.
    ScopedEditedFileWriter refusing(ScopedEditedFileWriter::failing("disk full"));
    EXPECT_FALSE(state->confirmQuit());
    EXPECT_EQ(state->statusStore->current(), "Save failed: disk full");
  }
  EXPECT_TRUE(state->confirmQuit());
  EXPECT_EQ(contents(notes), "# Notes\ntyped") << "the keys the editor held included";
  EXPECT_EQ(contents(tool), "x = 10\n");
  EXPECT_FALSE(state->documents->hasUnsavedEdits());
  EXPECT_EQ(questions->asked.size(), 2);
  EXPECT_TRUE(window->close()) << "closing the window now asks nothing";
  EXPECT_EQ(questions->asked.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(state->editRecovery().copyPath(notes)));
}

TEST_F(UnsavedEditsInWindowTest, DiscardLeavesTheFilesAndNoCopyBehind) {
  editTwoFiles();
  advance(EditRecovery::writeDelay.count() + 1);
  ASSERT_TRUE(state->editRecovery().find(tool));
  ASSERT_TRUE(state->editRecovery().find(notes));
  questions->unsavedAnswer = UnsavedEditsChoice::discard;
  EXPECT_TRUE(state->confirmQuit());
  state->handleWillTerminate();
  advance(EditRecovery::writeDelay.count() + 1);
  EXPECT_EQ(contents(notes), "# Notes\n");
  EXPECT_EQ(contents(tool), "x = 1\n");
  EXPECT_FALSE(state->editRecovery().find(notes));
  EXPECT_FALSE(state->editRecovery().find(tool));
}

// The process told to end asks no one: the edits go to their copies at once, the keys the editor
// still held with them, and the next run offers them back when the file is opened again.
TEST_F(UnsavedEditsInWindowTest, AnEndWithoutAskingKeepsTheEditsForTheNextRun) {
  editTwoFiles();
  state->keepEditsForAnEndWithoutAsking();
  EXPECT_TRUE(state->confirmQuit());
  EXPECT_TRUE(questions->asked.isEmpty());
  ASSERT_TRUE(state->editRecovery().find(notes));
  EXPECT_EQ(state->editRecovery().find(notes)->content, "# Notes\ntyped");
  EXPECT_EQ(contents(notes), "# Notes\n") << "the file itself is never written";

  // The next run.
  closeWindow();
  openWindow();
  answerWith(questions);
  questions->recoveredAnswer = RecoveredEditsChoice::restore;
  open(notes);
  ASSERT_TRUE(waitUntil([&] { return state->documents->editingSession() != nullptr; }));
  ASSERT_EQ(questions->offers.size(), 1);
  EXPECT_EQ(questions->offers[0].fileName, "notes.md");
  EXPECT_EQ(state->statusStore->current(), "Restored unsaved edits to notes.md");
  stack->sync();
  auto* editor = qobject_cast<DocumentEditorView*>(stack->editor());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->markdownEditor()->textView()->toPlainText(), "# Notes\ntyped");
  EXPECT_TRUE(editor->showsUnsaved());
  EXPECT_EQ(contents(notes), "# Notes\n");
}

#include "documents/views/EditingQuestionDialogs.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/NativeMarkdownEditor.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

namespace {
// The window as the application wires it, with its real questions about edits: modal message
// boxes, answered here by the keys a reader presses in them.
class FocusReturnInWindowTest : public InWindowTest {
 protected:
  void SetUp() override {
    InWindowTest::SetUp();
    auto dialogs = std::make_unique<EditingQuestionDialogs>(window.get());
    dialogs->setOnShown([this](QMessageBox& box) {
      // Once the box is up and has the keyboard, as the reader meets it.
      QTimer::singleShot(0, &box, [this, &box] {
        EXPECT_TRUE(waitUntil([&] { return box.isActiveWindow(); }));
        ++asked;
        QTest::keyClick(box.windowHandle(), answerKey);
        // A box the key did not reach is closed all the same: the test must not hang in it.
        if (box.isVisible()) box.reject();
      });
    });
    state->setEditingQuestions(std::move(dialogs));
    window->setCloseGuard([this] { return state->confirmQuit(); });
  }

  Qt::Key answerKey = Qt::Key_Escape;
  int asked = 0;
};
}  // namespace

// The reader cancels the quit prompt: the keyboard is the editor's again, typed letters and the
// window's shortcuts alike, without a click in the window.
TEST_F(FocusReturnInWindowTest, AfterACancelledQuitPromptTheEditorTypesAndCtrlSSaves) {
  const QString notes = write(QStringLiteral("notes.md"), "# Notes\n");
  open(notes);
  auto* editor = qobject_cast<DocumentEditorView*>(beginEditing());
  ASSERT_TRUE(editor);
  QPlainTextEdit& text = *editor->markdownEditor()->textView();
  text.setFocus();
  ASSERT_TRUE(waitUntil([&] { return text.hasFocus(); }));
  text.moveCursor(QTextCursor::End);
  press(Qt::Key_A);

  press(Qt::Key_Q, Qt::ControlModifier);
  ASSERT_EQ(asked, 1) << "Ctrl+Q asked about the edits";
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && text.hasFocus(); }))
      << "the focus went back to the editor";
  press(Qt::Key_B);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(contents(notes), "# Notes\nab");

  // Quitting again asks again: Ctrl+Q is alive too.
  press(Qt::Key_C);
  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(asked, 2);
}

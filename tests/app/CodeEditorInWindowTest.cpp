#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/CodeSyntaxHighlighter.h"
#include "editing/DocumentEditingSession.h"
#include "editing/views/CodeLineNumberRuler.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/NativeCodeEditor.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"

#include <QTextBlock>

namespace {
using CodeEditorInWindowTest = InWindowTest;

QByteArray fileContents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString firstNumber(const CodeTextView& view) {
  const QList<CodeLineNumberRuler::Number> numbers = view.ruler()->visibleNumbers();
  return numbers.isEmpty() ? QString() : QString::number(numbers.front().line);
}
}  // namespace

TEST_F(CodeEditorInWindowTest, EditOnAPythonTabShowsTheCodeEditorAndTheMenusSaveWritesTheFile) {
  const QString path = write(QStringLiteral("tool.py"), "import os\nprint(os.name)\n");
  open(path);
  ASSERT_TRUE(stack->editButton()->isVisible());
  stack->editButton()->click();
  stack->sync();
  auto* editorView = qobject_cast<DocumentEditorView*>(stack->editor());
  NativeCodeEditor* editor = editorView ? editorView->codeEditor() : nullptr;
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(window->isAncestorOf(editor));
  EXPECT_GT(editor->width(), 600) << "the editor fills the document area";
  EXPECT_FALSE(stack->editButton()->isVisible());
  CodeTextView& view = *editor->textView();
  EXPECT_EQ(view.document()->firstBlock().text(), "import os");
  EXPECT_EQ(firstNumber(view), "1");

  // Typing reaches the text, not the reading keys; Ctrl+S is the menu's Save.
  view.setFocus();
  ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
  view.setSelectionSpan({9, 0});
  QTest::keyClicks(&view, QStringLiteral(", sys"));
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_FALSE(state->ui->activeModal()) << "no reading key acted: the s opened no speed reader";
  EXPECT_EQ(state->documents->editingSession()->text(), "import os, sys \nprint(os.name)\n");
  QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(fileContents(path), "import os, sys \nprint(os.name)\n");
  EXPECT_FALSE(state->documents->editingSession()->hasUnsavedChanges());

  QTest::keyClick(&view, Qt::Key_Backspace);
  state->saveCurrentDocument();
  EXPECT_EQ(fileContents(path), "import os, sys\nprint(os.name)\n");

  // Escape leaves the text; the editor stays.
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_FALSE(view.hasFocus());
  EXPECT_EQ(stack->editor(), editorView);
}

// Debian's decimal module in the code editor, scrolled to a definition with the caret after its
// opening parenthesis. With TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there;
// meant for xvfb-run build/bin/test_app --gtest_filter=CodeEditorInWindowTest.Debians*
TEST_F(CodeEditorInWindowTest, DebiansDecimalModuleWithAMatchedBracket) {
  QFile module(QStringLiteral("/usr/lib/python3.11/_pydecimal.py"));
  if (!module.open(QIODevice::ReadOnly)) GTEST_SKIP() << "libpython3.11-stdlib is not installed";
  const QByteArray bytes = module.readAll();
  open(write(QStringLiteral("_pydecimal.py"), bytes));
  auto* editorView = qobject_cast<DocumentEditorView*>(beginEditing());
  NativeCodeEditor* editor = editorView ? editorView->codeEditor() : nullptr;
  ASSERT_TRUE(editor);
  CodeTextView& view = *editor->textView();
  EXPECT_EQ(view.document()->blockCount(), 6426) << "6425 lines and the empty one after the last";
  view.setFocus();
  ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
  const qsizetype definition =
      view.text().indexOf(QLatin1String("def quantize(self, exp, rounding=None, context=None):"));
  ASSERT_GE(definition, 0);
  const qsizetype opener = view.text().indexOf(QLatin1Char('('), definition);
  view.setSelectionSpan({opener + 1, 0});
  view.centerCursor();
  ASSERT_EQ(editor->bracketHighlightRanges().size(), 2);
  EXPECT_EQ(editor->bracketHighlightRanges().front().start, opener);
  EXPECT_EQ(view.text().at(editor->bracketHighlightRanges().back().start), QLatin1Char(')'));
  // The first colouring of the whole module runs on a later turn of the event loop.
  ASSERT_TRUE(waitUntil([&] { return editor->highlighter()->roles().size() == view.text().size(); }));

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (screenshot.isEmpty()) return;
  EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
}

// Whole lines typed key by key into the code editor of a Python file and saved with Ctrl+S: the
// file holds exactly what was typed, whatever the pairing inserted and stepped over on the way.
TEST_F(CodeEditorInWindowTest, LinesTypedKeyByKeyAreSavedExactlyAsTyped) {
  const char* const lines[] = {
      "print(\"edited\")",
      "s = 'a'",
      "msg = \"don't\"",
      "said = 'it\\'s'",
      "path = \"C:\\\\temp\\\\\"",
      "call(g[1], {\"k\": (2, [3])})",
      "empty = \"\" + ''",
      "doc = \"\"\"text\"\"\"",
      "f = f\"{name!r}\" + b'x'",
      "quote = '\"' + \"'\"",
      "if ok:\n    ends = \"a line\"\nnext = 'b'",
  };
  const QString path = write(QStringLiteral("typed.py"), "# typed\n");
  open(path);
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    QFile(path).resize(0);
    ASSERT_TRUE(beginEditing());
    auto* editorView = qobject_cast<DocumentEditorView*>(stack->editor());
    ASSERT_TRUE(editorView && editorView->codeEditor());
    CodeTextView& view = *editorView->codeEditor()->textView();
    view.setFocus();
    ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
    for (const QChar c : QString::fromUtf8(line)) {
      if (c == QLatin1Char('\n')) {
        QTest::keyClick(&view, Qt::Key_Return);
        // What Return indented the next line with is taken back, as a typist would.
        while (view.textCursor().block().text().startsWith(QLatin1Char(' '))) QTest::keyClick(&view, Qt::Key_Backspace);
      } else {
        QTest::keyClick(&view, c.toLatin1());
      }
    }
    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fileContents(path), QByteArray(line));
    EXPECT_FALSE(state->documents->editingSession()->hasUnsavedChanges());
    state->documents->setEditingSession(nullptr);
    stack->sync();
  }
}

// Undo takes back what a typing aid did in one step: the pair, never half of it.
TEST_F(CodeEditorInWindowTest, UndoTakesBackAPairInOneStep) {
  const QString path = write(QStringLiteral("undo.py"), "x = ");
  open(path);
  ASSERT_TRUE(beginEditing());
  CodeTextView& view = *qobject_cast<DocumentEditorView*>(stack->editor())->codeEditor()->textView();
  view.setFocus();
  ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
  view.setSelectionSpan({4, 0});
  QTest::keyClick(&view, '(');
  QTest::keyClick(&view, '"');
  ASSERT_EQ(view.text(), "x = (\"\")");
  QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view.text(), "x = ()");
  QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view.text(), "x = ");
  EXPECT_FALSE(state->documents->editingSession()->hasUnsavedChanges());
}

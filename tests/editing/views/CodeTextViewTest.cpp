/*
 * Drives the code text view with key events, and with command words sent through the shared
 * controller, then compares its text and selection. Spans are a start and a length, so {1, 0} is a
 * caret after the first character. The key tests need the view to hold the focus, which the
 * fixture waits for. The command tests must first hand their view to the controller, which
 * outlives it.
 */
#include "editing/NativeCodeEditorController.h"
#include "editing/views/CodeTextView.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

using CodeTextEditing::Span;

namespace {
// A focused code text view in an active window.
class CodeTextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<CodeTextView>();
    view->resize(600, 400);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), hangBoundMs));
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
  }
  void TearDown() override {
    // Detached before the view is destroyed, so that the shared controller does not carry it into
    // the next test.
    NativeCodeEditorController::shared().setTextView(nullptr);
    view.reset();
  }

  // The text goes in first because the selection is a position within it. Setting plain text also
  // clears Qt's undo history, so the undo checks start from this text.
  void show(const QString& text, Span selection) {
    view->setPlainText(text);
    view->setSelectionSpan(selection);
  }

  std::unique_ptr<CodeTextView> view;
};

// A key: a typed character (modifiers none unless given) or a special key.
struct Key {
  Qt::Key key;
  QChar character;
  Qt::KeyboardModifiers modifiers;
};
// Qt's key codes for these characters equal the upper-case character: 'a' would give Key_A, and
// '(' stays as it is. The character itself is kept as typed, for the event's text.
Key typed(char c, Qt::KeyboardModifiers modifiers = {}) {
  return {Qt::Key(QChar::fromLatin1(c).toUpper().unicode()), QChar::fromLatin1(c), modifiers};
}
// The null character tells the key loop to send this as a bare key.
Key special(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { return {key, QChar(), modifiers}; }
}  // namespace

// Carets can be checked by counting. After the colon, Return at 9 adds a line feed, the line's own
// four spaces and four more: 9 + 1 + 8 = 18. After the brace there is no indent to repeat, so 5 +
// 1 + 4 = 10. Wrapping "abc" moves its selection from 0 to 1 and keeps the length 3.
TEST_F(CodeTextViewTest, TypingAidsPairStepOverDeleteAndIndent) {
  const struct {
    const char* name;
    const char* text;
    Span selection;
    std::vector<Key> keys;
    const char* after;
    Span selectionAfter;
  } cases[] = {
      {"an opener pairs", "", {0, 0}, {typed('(')}, "()", {1, 0}},
      {"the closer steps over", "", {0, 0}, {typed('('), typed(')')}, "()", {2, 0}},
      {"a quote before a quote pairs", "\"", {0, 0}, {typed('"')}, "\"\"\"", {1, 0}},
      {"a selection is wrapped and stays selected", "abc", {0, 3}, {typed('[')}, "[abc]", {1, 3}},
      {"Ctrl+( is no character", "", {0, 0}, {typed('(', Qt::ControlModifier)}, "", {0, 0}},
      {"Meta+( types its character unpaired", "", {0, 0}, {typed('(', Qt::MetaModifier)}, "(", {1, 0}},
      {"Backspace inside a pair deletes both", "()", {1, 0}, {special(Qt::Key_Backspace)}, "", {0, 0}},
      {"Backspace inside quotes deletes both", "''", {1, 0}, {special(Qt::Key_Backspace)}, "", {0, 0}},
      {"Backspace after a lone opener deletes it", "(x", {1, 0}, {special(Qt::Key_Backspace)}, "x", {0, 0}},
      {"Return after a colon indents once more",
       "    if x:",
       {9, 0},
       {special(Qt::Key_Return)},
       "    if x:\n        ",
       {18, 0}},
      {"Return after a brace indents", "foo {", {5, 0}, {special(Qt::Key_Return)}, "foo {\n    ", {10, 0}},
      {"a colon after the caret adds nothing", "ab:", {2, 0}, {special(Qt::Key_Return)}, "ab\n:", {3, 0}},
      {"Shift+Return is a line feed too", "x", {1, 0}, {special(Qt::Key_Return, Qt::ShiftModifier)}, "x\n", {2, 0}},
      {"Shift+Tab removes a tab", "\tx", {2, 0}, {special(Qt::Key_Backtab, Qt::ShiftModifier)}, "x", {1, 0}},
      {"Shift+Tab leaves two spaces", "  x", {3, 0}, {special(Qt::Key_Backtab, Qt::ShiftModifier)}, "  x", {3, 0}},
      {"Tab puts four spaces in place of the selection", "a\nb\nc", {0, 5}, {special(Qt::Key_Tab)}, "    ", {4, 0}},
  };
  for (const auto& c : cases) {
    show(QString::fromUtf8(c.text), c.selection);
    for (const Key& key : c.keys) {
      if (key.character.isNull()) {
        QTest::keyClick(view.get(), key.key, key.modifiers);
      } else {
        // Passes the text explicitly, so the events with Ctrl and Meta also carry "(" and the view
        // has to tell them apart by the modifier.
        QTest::sendKeyEvent(QTest::Click, view.get(), key.key, QString(key.character), key.modifiers);
      }
    }
    EXPECT_EQ(view->text(), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(view->selectionSpan(), c.selectionAfter) << c.name;
  }
}

// Tab removes the selection and inserts spaces, and the parenthesis inserts two characters, yet
// each must come back with a single undo.
TEST_F(CodeTextViewTest, EachTypingAidIsOneUndoStep) {
  show(QStringLiteral("a\nb\nc"), {0, 5});
  QTest::keyClick(view.get(), Qt::Key_Tab);
  QTest::sendKeyEvent(QTest::Click, view.get(), Qt::Key_ParenLeft, QStringLiteral("("), {});
  ASSERT_EQ(view->text(), "    ()");
  view->undo();
  EXPECT_EQ(view->text(), "    ");
  view->undo();
  EXPECT_EQ(view->text(), "a\nb\nc");
}

TEST_F(CodeTextViewTest, TheBandFollowsTheCaretWhileFocusedAndEscapeGivesUpTheFocus) {
  // An empty text has no line height of its own to show, so its band has a fixed height, unlike
  // the empty line after a last line feed, which gets none.
  show(QString(), {0, 0});
  const QRect empty = view->currentLineBand();
  EXPECT_EQ(empty.height(), CodeTextView::emptyTextBandHeight);
  EXPECT_EQ(empty.top(), CodeTextView::verticalInset);
  EXPECT_EQ(empty.width(), view->viewport()->width());

  // Position 4 is the start of "two", and 8 is the end of the text, after the last line feed.
  show(QStringLiteral("one\ntwo\n"), {4, 0});
  const QRect second = view->currentLineBand();
  EXPECT_GT(second.top(), empty.top());
  EXPECT_GT(second.height(), 0);
  view->setSelectionSpan({8, 0});
  EXPECT_TRUE(view->currentLineBand().isEmpty()) << "the empty line after the last line feed";
  view->setSelectionSpan({0, 2});
  EXPECT_TRUE(view->currentLineBand().isEmpty()) << "no band behind a selection";

  // Puts back a caret on a line that does get a band, so that the empty band after Escape comes
  // from the lost focus alone.
  view->setSelectionSpan({0, 0});
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(view->hasFocus());
  EXPECT_TRUE(view->currentLineBand().isEmpty());
}

TEST_F(CodeTextViewTest, CommandWordsEditTheLinesAndEachIsUndoneInOneStep) {
  NativeCodeEditorController& controller = NativeCodeEditorController::shared();
  controller.setTextView(view.get());
  // The marker decides what counts as a comment: the line starting with // is not one here and
  // gets a # in front.
  view->setLineCommentMarker(QStringLiteral("#"));
  // Toggling selects the whole lines it touched, with their line feeds: "# // a" and its feed make
  // 7. Duplicating selects the copy, which starts at 4. Upper-casing ß gives two letters, so the
  // selection grows from 6 to 7. The Greek word must end in the final form of sigma, which mapping
  // letters one at a time would miss.
  const struct {
    const char* word;
    const char* text;
    Span selection;
    const char* after;
    Span selectionAfter;
  } cases[] = {
      {"toggle-comment", "# a\n  # b\n", {0, 9}, "a\n  b\n", {0, 6}},
      {"toggle-comment", "// a\nb", {2, 0}, "# // a\nb", {0, 7}},
      {"duplicate-line", "x\ny", {3, 0}, "x\ny\ny", {4, 1}},
      {"delete-line", "x\ny\nz", {2, 1}, "x\nz", {2, 0}},
      {"uppercase", "straße", {0, 6}, "STRASSE", {0, 7}},
      {"lowercase", "\u039F\u0394\u039F\u03A3", {0, 4}, "\u03BF\u03B4\u03BF\u03C2", {0, 4}},
  };
  for (const auto& c : cases) {
    show(QString::fromUtf8(c.text), c.selection);
    EXPECT_TRUE(controller.perform(QString::fromLatin1(c.word))) << c.word;
    EXPECT_EQ(view->text(), QString::fromUtf8(c.after)) << c.word << " on " << c.text;
    EXPECT_EQ(view->selectionSpan(), c.selectionAfter) << c.word << " on " << c.text;
    // Undo and redo go through the controller as words too, and one undo must restore the whole
    // text, however many lines the command changed.
    EXPECT_TRUE(controller.perform(QStringLiteral("undo")));
    EXPECT_EQ(view->text(), QString::fromUtf8(c.text)) << "one undo takes back " << c.word;
    EXPECT_TRUE(controller.perform(QStringLiteral("redo")));
    EXPECT_EQ(view->text(), QString::fromUtf8(c.after)) << "redo " << c.word;
  }
}

TEST_F(CodeTextViewTest, CopySelectAllAndWordsThatAreNoCommands) {
  NativeCodeEditorController& controller = NativeCodeEditorController::shared();
  controller.setTextView(view.get());
  show(QStringLiteral("alpha\nbeta"), {6, 4});
  ASSERT_TRUE(controller.perform(QStringLiteral("copy")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta");
  ASSERT_TRUE(controller.perform(QStringLiteral("select-all")));
  // Five letters, a line feed and four letters make 10.
  EXPECT_EQ(view->selectionSpan(), (Span{0, 10}));
  view->setSelectionSpan({2, 0});
  // The result tells whether the word was known and a view was there, not whether the text
  // changed.
  EXPECT_TRUE(controller.perform(QStringLiteral("uppercase"))) << "handled, with nothing to change";
  EXPECT_EQ(view->text(), "alpha\nbeta");
  // The words are matched with their case, so "Undo" is refused although "undo" is a command.
  for (const char* word : {"save", "Undo", "indent", ""}) {
    EXPECT_FALSE(controller.perform(QString::fromLatin1(word))) << word;
  }
  // The view is destroyed while still set on the controller, which must notice this and refuse the
  // word instead of using the old pointer. The reset in TearDown then finds nothing left to
  // destroy.
  view.reset();
  EXPECT_FALSE(controller.perform(QStringLiteral("undo"))) << "the editor is gone";
}

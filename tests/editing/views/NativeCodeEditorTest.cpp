#include "../EditingTestSupport.h"
#include "documents/CodeHighlighter.h"
#include "editing/CodeSyntaxHighlighter.h"
#include "editing/NativeCodeEditorController.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/NativeCodeEditor.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using CodeHighlighter::Role;
using CodeTextEditing::Span;

namespace EditingTest {
namespace {

// The foreground every character shows, block by block, from the highlighter's formats.
QList<QColor> shownColours(const QTextDocument& document) {
  QList<QColor> colours;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    QList<QColor> line(block.length() - 1);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      for (int i = range.start; i < range.start + range.length && i < line.size(); ++i) {
        line[i] = range.format.foreground().color();
      }
    }
    colours << line;
    if (block.next().isValid()) colours << QColor();  // the line feed
  }
  return colours;
}

QList<QColor> expectedColours(const QString& text, const QString& language) {
  QList<QColor> colours;
  for (const Role role : CodeHighlighter::roles(text, language)) colours << CodeHighlighter::color(role).current();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\n')) colours[i] = QColor();
  }
  return colours;
}

QString assignmentLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << QStringLiteral("x%1 = %1").arg(i);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

class NativeCodeEditorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    editor.reset();
    NativePassageSelection::shared().setValue(std::nullopt);
  }

  void openEditor(const QString& name, const QByteArray& bytes) {
    session = open(name, bytes, DocumentEditingSession::Kind::code);
    ASSERT_TRUE(session);
    editor = std::make_unique<NativeCodeEditor>(session);
    editor->highlighter()->setTiming(CodeSyntaxHighlighter::Timing::immediate);
    editor->resize(700, 500);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), hangBoundMs));
    view().setFocus();
    ASSERT_TRUE(waitUntil([&] { return view().hasFocus(); }));
    // The first colouring runs on the next turn of the event loop.
    QApplication::processEvents();
  }
  CodeTextView& view() const { return *editor->textView(); }

  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<NativeCodeEditor> editor;
};
}  // namespace

TEST_F(NativeCodeEditorTest, TypingReachesTheSessionOncePerChangeAndKeepsTheUndoHistory) {
  openEditor(QStringLiteral("tool.py"), "x = 1\n");
  view().setSelectionSpan({5, 0});
  QSignalSpy changes(session.get(), &DocumentEditingSession::changed);
  QTest::keyClicks(&view(), QStringLiteral("23"));
  EXPECT_EQ(session->text(), "x = 123\n");
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(view().selectionSpan(), (Span{7, 0})) << "the session's change left the view alone";
  ASSERT_TRUE(view().document()->isUndoAvailable());
  view().undo();
  EXPECT_EQ(session->text(), "x = 1\n");
  EXPECT_FALSE(session->hasUnsavedChanges());
}

TEST_F(NativeCodeEditorTest, RevertPutsTheSavedTextBackWithTheCaretKeptInIt) {
  openEditor(QStringLiteral("tool.py"), "print('hello')\n");
  view().setSelectionSpan({15, 0});
  QTest::keyClicks(&view(), QStringLiteral("value = compute()"));
  ASSERT_TRUE(session->hasUnsavedChanges());
  session->revert();
  EXPECT_EQ(view().text(), "print('hello')\n");
  EXPECT_EQ(view().selectionSpan(), (Span{15, 0})) << "the caret at the end of the shorter text";

  view().setSelectionSpan({3, 0});
  QTest::keyClicks(&view(), QStringLiteral("zz"));
  session->revert();
  EXPECT_EQ(view().text(), "print('hello')\n");
  EXPECT_EQ(view().selectionSpan(), (Span{5, 0})) << "the caret where it was";
}

TEST_F(NativeCodeEditorTest, AFileWithCarriageReturnsKeepsThemThroughAnEditAndASave) {
  openEditor(QStringLiteral("tool.py"), "a = 1\r\nb = 2\r\n");
  EXPECT_EQ(view().text(), "a = 1\nb = 2\n");
  EXPECT_FALSE(session->hasUnsavedChanges()) << "showing the file is no edit";
  view().setSelectionSpan({0, 0});
  QTest::keyClick(&view(), Qt::Key_X);
  EXPECT_EQ(session->text(), "xa = 1\r\nb = 2\r\n");
  ASSERT_TRUE(session->save());
  EXPECT_EQ(read(session->fileURL().toLocalFile()), "xa = 1\r\nb = 2\r\n");
}

TEST_F(NativeCodeEditorTest, TheSelectionIsPublishedTrimmedWithItsPageOrCleared) {
  openEditor(QStringLiteral("tool.py"), (QStringLiteral("  word\n   \n") + assignmentLines(200)).toUtf8());
  NativePassageSelection& passages = NativePassageSelection::shared();
  view().setSelectionSpan({0, 7});
  ASSERT_TRUE(passages.value());
  EXPECT_EQ(passages.value()->kind, NativePassageSelection::Kind::code);
  EXPECT_EQ(passages.value()->text, "word");
  EXPECT_EQ(passages.value()->pageIndex, 0);
  const QRectF whole = view().spanRect({0, 7});
  EXPECT_EQ(passages.value()->screenRect.size(), whole.size()) << "the rectangle of the whole selection";
  EXPECT_EQ(passages.value()->screenRect.topLeft(), whole.topLeft() + view().viewport()->mapToGlobal(QPoint(0, 0)));
  EXPECT_GT(whole.height(), view().spanRect({2, 4}).height()) << "it reaches into the next line";

  view().setSelectionSpan({7, 4});
  EXPECT_FALSE(passages.value()) << "spaces and a line break alone clear it";

  // Line 161 of the text has 160 line feeds before it: page 2 of the reader.
  const QTextBlock line161 = view().document()->findBlockByNumber(160);
  view().setSelectionSpan({line161.position(), 3});
  ASSERT_TRUE(passages.value());
  EXPECT_EQ(passages.value()->pageIndex, 2);
  view().setSelectionSpan({line161.position(), 0});
  EXPECT_FALSE(passages.value());

  // Another kind's value is never cleared by the code editor.
  passages.setValue(NativePassageSelection::Value{NativePassageSelection::Kind::csv, QStringLiteral("a"), 0, {}});
  view().setSelectionSpan({1, 0});
  EXPECT_TRUE(passages.value());
}

TEST_F(NativeCodeEditorTest, TheBracketAtTheCaretAndItsPartnerAreMarked) {
  openEditor(QStringLiteral("tool.py"), "f()(x) + {a\n(b");
  const struct {
    Span selection;
    QList<Span> marked;
  } cases[] = {
      {{3, 0}, {{2, 1}, {1, 1}}},  // between ")" and "(": the closer before the caret
      {{4, 0}, {{3, 1}, {5, 1}}},
      {{2, 2}, {}},                // a selection marks nothing
      {{13, 0}, {}},               // an opener nothing closes
      {{10, 0}, {}},
  };
  for (const auto& c : cases) {
    view().setSelectionSpan(c.selection);
    EXPECT_EQ(editor->bracketHighlightRanges(), c.marked) << c.selection.start;
    EXPECT_EQ(view().extraSelections().size(), c.marked.size()) << c.selection.start;
  }
  view().setSelectionSpan({3, 0});
  const QTextEdit::ExtraSelection mark = view().extraSelections().front();
  EXPECT_EQ(mark.cursor.selectionStart(), 2);
  EXPECT_NEAR(mark.format.background().color().alphaF(), NativeCodeEditor::bracketHighlightAlpha, 0.01);
}

TEST_F(NativeCodeEditorTest, TheResolverFindsAQuoteOnItsPageBeforeAnEarlierCopy) {
  QString text = assignmentLines(200);
  text.replace(QStringLiteral("x10 = 10\n"), QStringLiteral("needle()\n"));
  text.replace(QStringLiteral("x170 = 170\n"), QStringLiteral("needle()\n"));
  openEditor(QStringLiteral("tool.py"), text.toUtf8());
  NativePassageSelection& passages = NativePassageSelection::shared();
  ASSERT_EQ(passages.resolverKind(), NativePassageSelection::Kind::code);
  const QTextBlock late = view().document()->findBlockByNumber(169);
  const QPoint origin = view().viewport()->mapTo(view().window(), QPoint(0, 0));
  const std::optional<QRectF> onPage = passages.resolver()(QStringLiteral("needle()"), 2);
  ASSERT_TRUE(onPage);
  EXPECT_EQ(*onPage, view().spanRect({late.position(), 8}).translated(origin));
  const std::optional<QRectF> first = passages.resolver()(QStringLiteral("needle()"), 1);
  ASSERT_TRUE(first);
  EXPECT_LT(first->top(), onPage->top()) << "on no page of its own: its first place";
  EXPECT_FALSE(passages.resolver()(QStringLiteral("haystack"), 0));

  editor.reset();
  EXPECT_FALSE(passages.resolverKind()) << "the resolver goes with the editor";
}

TEST_F(NativeCodeEditorTest, ScrollingTellsOverlaysTheGeometryMoved) {
  openEditor(QStringLiteral("tool.py"), assignmentLines(300).toUtf8());
  QSignalSpy moved(&NativePassageSelection::shared(), &NativePassageSelection::viewportGeometryChanged);
  view().verticalScrollBar()->setValue(40);
  EXPECT_EQ(moved.count(), 1);
}

TEST_F(NativeCodeEditorTest, TheCommandsFollowTheEditorMadeLast) {
  openEditor(QStringLiteral("tool.py"), "a\n");
  NativeCodeEditorController& controller = NativeCodeEditorController::shared();
  EXPECT_EQ(controller.textView(), &view());
  EXPECT_EQ(view().lineCommentMarker(), "#");
  auto newer = std::make_unique<NativeCodeEditor>(
      open(QStringLiteral("main.c"), "int a;\n", DocumentEditingSession::Kind::code));
  EXPECT_EQ(controller.textView(), newer->textView());
  EXPECT_EQ(newer->textView()->lineCommentMarker(), "//");
  editor.reset();
  EXPECT_EQ(controller.textView(), newer->textView()) << "the older editor leaves the newer one's commands";
  newer.reset();
  EXPECT_FALSE(controller.textView());
  EXPECT_FALSE(controller.perform(QStringLiteral("undo")));
}

TEST(NativeCodeEditorMarker, HashForPythonRubyShellAndYamlInAnyCase) {
  const struct {
    const char* file;
    const char* marker;
  } cases[] = {{"a.py", "#"},  {"A.PY", "#"},    {"b.rb", "#"}, {"c.sh", "#"},   {"d.yaml", "#"},
               {"e.YML", "#"}, {"f.toml", "//"}, {"g.c", "//"}, {"h.sql", "//"}, {"Makefile", "//"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NativeCodeEditor::lineCommentMarker(QUrl::fromLocalFile(QStringLiteral("/src/") + c.file)), c.marker)
        << c.file;
  }
}

TEST_F(NativeCodeEditorTest, ColoursAreTheWholeTextsRunsAndAnEditRecoloursEarlierLines) {
  // The parameter list spans two lines and is closed only by the last key.
  openEditor(QStringLiteral("tool.py"), "def load(path,\n         *args, **opts\n    return 1\n");
  EXPECT_EQ(shownColours(*view().document()), expectedColours(view().text(), QStringLiteral("Python")));
  const QColor parameter = CodeHighlighter::color(Role::parameter).current();
  ASSERT_NE(shownColours(*view().document()).at(9), parameter) << "no parameter list yet";
  const QTextBlock second = view().document()->findBlockByNumber(1);
  view().setSelectionSpan({second.position() + second.length() - 1, 0});
  QTest::keyClicks(&view(), QStringLiteral("):"));
  ASSERT_EQ(view().text(), "def load(path,\n         *args, **opts):\n    return 1\n");
  const QList<QColor> shown = shownColours(*view().document());
  EXPECT_EQ(shown, expectedColours(view().text(), QStringLiteral("Python")));
  EXPECT_EQ(shown.at(view().text().indexOf(QLatin1String("path"))), parameter) << "on the first line";
  EXPECT_EQ(shown.at(view().text().indexOf(QLatin1String("args"))), parameter) << "on the second line";
  EXPECT_EQ(shown.at(view().text().indexOf(QLatin1String("load"))), CodeHighlighter::color(Role::definition).current());
}

TEST_F(NativeCodeEditorTest, ADeferredRunCoalescesKeysAndGivesTheSameColoursWithTheSelectionKept) {
  openEditor(QStringLiteral("tool.py"), "def f(a,\n      b\nx = 'import'\n");
  editor->highlighter()->setTiming(CodeSyntaxHighlighter::Timing::deferred);
  QSignalSpy runs(editor->highlighter(), &CodeSyntaxHighlighter::coloured);
  const QTextBlock second = view().document()->findBlockByNumber(1);
  view().setSelectionSpan({second.position() + second.length() - 1, 0});
  QTest::keyClicks(&view(), QStringLiteral("):"));
  EXPECT_TRUE(editor->highlighter()->hasPendingRun());
  view().setSelectionSpan({0, 3});
  QApplication::processEvents();
  EXPECT_FALSE(editor->highlighter()->hasPendingRun());
  EXPECT_EQ(runs.count(), 1) << "two keys, one run";
  EXPECT_EQ(shownColours(*view().document()), expectedColours(view().text(), QStringLiteral("Python")));
  EXPECT_EQ(view().selectionSpan(), (Span{0, 3}));
}

}  // namespace EditingTest

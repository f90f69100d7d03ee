/*
 * Drives a real editor widget with key presses and checks when its text and the session's text
 * meet. Keys change the view at once, while the session gets a copy after a quiet spell, on a
 * flush, or when the editor is destroyed. In the other direction, text set on the session reaches
 * the view as long as no typed text is waiting. The last test covers the shared controller's link
 * to the current editor.
 */
#include "../EditingTestSupport.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/NativeMarkdownEditorController.h"
#include "editing/NativeMarkdownEditorCoordinator.h"
#include "editing/views/NativeMarkdownEditor.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace EditingTest {
namespace {
// A Markdown editor over notes.md in an active window, on the manual clock.
class NativeMarkdownEditorTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    session = open(QStringLiteral("notes.md"), "# Notes\n", DocumentEditingSession::Kind::markdown);
    ASSERT_TRUE(session);
    editor = std::make_unique<NativeMarkdownEditor>(session);
    editor->resize(600, 400);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), hangBoundMs));
    view().setFocus();
    // Typed text has to land after the trailing newline, since the tests expect it on the line
    // below the heading.
    view().moveCursor(QTextCursor::End);
  }
  // The editor goes first, because its end still writes pending text to the session and should do
  // so while the base fixture is standing.
  void TearDown() override {
    editor.reset();
    ManualClockTest::TearDown();
  }
  QPlainTextEdit& view() const { return *editor->textView(); }
  QString viewText() const { return view().toPlainText(); }
  void typeSlowly(const QString& text, double secondsBetween) {
    for (const QChar c : text) {
      QTest::keyClicks(&view(), QString(c));
      advance(secondsBetween);
    }
  }

  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<NativeMarkdownEditor> editor;
};
}  // namespace

TEST_F(NativeMarkdownEditorTest, ABurstOfTypingReachesTheSessionOnce035SecondsAfterTheLastKey) {
  QSignalSpy changes(session.get(), &DocumentEditingSession::changed);
  typeSlowly(QStringLiteral("abc"), 0.3);
  EXPECT_EQ(changes.count(), 0) << "each key put the copy off again";
  EXPECT_EQ(session->text(), "# Notes\n");
  EXPECT_TRUE(editor->coordinator()->hasPendingLocalChanges());
  // The last pause left 0.3 s since the final key, so 0.05 s more makes exactly 0.35 s. Counted
  // from the first key it is 0.95 s, so a delay that did not restart would have fired earlier.
  advance(0.05);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(session->text(), "# Notes\nabc");
  EXPECT_FALSE(editor->coordinator()->hasPendingLocalChanges());
  advance(1);
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(NativeMarkdownEditorTest, DirtyChecksFlushThePendingCopyAndSoDoesTheEditorsEnd) {
  DocumentStore documents;
  documents.setEditingSession(session);
  QTest::keyClicks(&view(), QStringLiteral("x"));
  EXPECT_FALSE(session->hasUnsavedChanges()) << "the key is still in the editor only";
  EXPECT_TRUE(documents.hasUnsavedEdits()) << "the store's check copies it first";
  EXPECT_EQ(session->text(), "# Notes\nx");
  // Saving right after a key saves that key.
  QTest::keyClicks(&view(), QStringLiteral("y"));
  session->flushPendingEdits();
  ASSERT_TRUE(session->save());
  EXPECT_EQ(read(session->fileURL().toLocalFile()), "# Notes\nxy");

  QTest::keyClicks(&view(), QStringLiteral("z"));
  editor.reset();
  EXPECT_EQ(session->text(), "# Notes\nxyz") << "the editor's end writes what it held";
  session->flushPendingEdits();
  EXPECT_EQ(session->text(), "# Notes\nxyz") << "and its hook is gone with it";
}

TEST_F(NativeMarkdownEditorTest, RevertWithAPendingCopyShowsTheSavedTextAndNothingOverwritesItLater) {
  QTest::keyClicks(&view(), QStringLiteral("draft"));
  // Pending typing makes the view keep its own text, so it is dropped before the revert; otherwise
  // the draft could stay on screen and be copied back.
  editor->coordinator()->discardPendingSync();
  session->revert();
  EXPECT_EQ(viewText(), "# Notes\n");
  advance(1);
  EXPECT_EQ(session->text(), "# Notes\n");
  EXPECT_EQ(viewText(), "# Notes\n");
}

TEST_F(NativeMarkdownEditorTest, TheSessionReplacesTheTextOnlyWhenNoTypingIsPendingWithTheSelectionKeptInside) {
  QTest::keyClicks(&view(), QStringLiteral("mine"));
  session->setText(QStringLiteral("theirs"));
  EXPECT_EQ(viewText(), "# Notes\nmine") << "typing in progress wins";
  // The waiting copy now runs and overwrites "theirs" in the session, so both sides end with the
  // typed text.
  advance(0.35);
  EXPECT_EQ(session->text(), "# Notes\nmine");

  // Each selection is made in 150 characters, then both ends are limited to the new length. With
  // 100 characters, 120 becomes 100 with nothing selected, 90 to 110 becomes 90 to 100, and 10 to
  // 15 stays.
  const struct {
    int start;
    int length;
    int newLength;
    int startAfter;
    int lengthAfter;
  } cases[] = {{120, 0, 100, 100, 0}, {90, 20, 100, 90, 10}, {10, 5, 100, 10, 5}};
  for (const auto& c : cases) {
    session->setText(QString(150, QLatin1Char('a')));
    QTextCursor cursor = view().textCursor();
    cursor.setPosition(c.start);
    cursor.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
    view().setTextCursor(cursor);
    session->setText(QString(c.newLength, QLatin1Char('b')));
    EXPECT_EQ(viewText(), QString(c.newLength, QLatin1Char('b')));
    EXPECT_EQ(view().textCursor().selectionStart(), c.startAfter) << c.start;
    EXPECT_EQ(view().textCursor().selectionEnd() - view().textCursor().selectionStart(), c.lengthAfter) << c.start;
  }
  EXPECT_FALSE(editor->coordinator()->hasPendingLocalChanges()) << "a replaced text is no typing";
}

TEST_F(NativeMarkdownEditorTest, TheControllerFollowsTheEditorMadeLastAndOnlyThatEditorClearsIt) {
  NativeMarkdownEditorController& controller = NativeMarkdownEditorController::shared();
  EXPECT_EQ(controller.coordinator(), editor->coordinator());
  EXPECT_EQ(controller.textView(), &view());
  // The second editor takes the controller over, so destroying the first must leave that newer
  // link alone.
  auto newer = std::make_unique<NativeMarkdownEditor>(
      open(QStringLiteral("other.md"), "other\n", DocumentEditingSession::Kind::markdown));
  EXPECT_EQ(controller.coordinator(), newer->coordinator());
  editor.reset();
  EXPECT_EQ(controller.coordinator(), newer->coordinator());
  newer.reset();
  EXPECT_FALSE(controller.coordinator());
  EXPECT_FALSE(controller.textView());
}

}  // namespace EditingTest

#include "NoteTestSupport.h"
#include "app/state/StatusStore.h"
#include "shell/views/NoteEditorPopoverManager.h"
#include "shell/views/NoteEditorView.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedFullDisk.h"

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class NoteEditorTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window.resize(800, 600);
    window.show();
    manager.setStatusStore(&status);
  }

  void TearDown() override {
    manager.dismiss();
    manager.setStatusStore(nullptr);
    ManualClockTest::TearDown();
  }

  // Opens the editor on the page's annotation at `index`, 100 points into the window.
  void open(int index) {
    manager.show(annotationsOf(page)[index], window.mapToGlobal(QPoint(100, 100)), &window);
    ASSERT_TRUE(manager.isOpen());
  }

  NoteEditorView& panel() { return *manager.panel(); }

  void type(const QString& text) { panel().editor()->setPlainText(text); }

  QStringList writtenTexts() { return contentsOf(pageOf(openOrFail(path))); }

  NoteEditorPopoverManager& manager = NoteEditorPopoverManager::shared();
  StatusStore status{clock};
  QWidget window;
  QString path = writeNotesPdf();
  PdfDocument document = openOrFail(path);
  PdfPage page = pageOf(document);
};

const QString boxedWords = QStringLiteral("Boxed words");
}  // namespace

TEST(NoteEditorPlacement, SitsBelowThePointAndInsideTheWindowWhenThePointIsInIt) {
  const QSize window(800, 600);
  const QSize panel = NoteEditorView::panelSize;
  struct Case {
    const char* name;
    QPoint point;
    QPoint origin;
  };
  const Case cases[] = {
      {"in the open", {100, 100}, {100, 108}},
      {"near the right edge", {700, 100}, {800 - 280, 108}},
      {"near the bottom edge", {100, 550}, {100, 600 - 132}},
      {"in the bottom-right corner", {795, 595}, {800 - 280, 600 - 132}},
      {"at the top-left corner", {0, 0}, {0, 8}},
      {"left of the window", {-50, 100}, {-50, 108}},
      {"below the window", {700, 650}, {700, 658}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteEditorPopoverManager::panelOrigin(c.point, window, panel), c.origin) << c.name;
  }
  // A window smaller than the panel keeps the panel's right edge and top in view.
  EXPECT_EQ(NoteEditorPopoverManager::panelOrigin({10, 10}, QSize(200, 100), panel), QPoint(200 - 280, 0));
}

TEST_F(NoteEditorTest, OpensWithTheNotesTextBelowThePointAndTakesTheKeyboard) {
  open(1);
  EXPECT_EQ(panel().text(), boxedWords);
  EXPECT_EQ(panel().parentWidget(), &window);
  EXPECT_EQ(panel().geometry(), QRect(QPoint(100, 108), NoteEditorView::panelSize));
  EXPECT_TRUE(panel().isVisible());
  QCoreApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), panel().editor());

  // A note without contents opens an empty editor.
  open(4);
  EXPECT_EQ(panel().text(), QString());
}

TEST_F(NoteEditorTest, SaveTrimsTheEndsKeepsInnerLineBreaksAndWritesTheFile) {
  open(1);
  type(QStringLiteral("\n  First line\n\n  indented second  \n\t"));
  panel().saveButton()->click();
  EXPECT_FALSE(manager.isOpen());
  const QString saved = QStringLiteral("First line\n\n  indented second");
  EXPECT_EQ(annotationsOf(page)[1].contents(), saved);
  EXPECT_TRUE(writtenTexts().contains(saved));
}

TEST_F(NoteEditorTest, SavingOnlySpacesAndLineBreaksDeletesTheNoteAndWritesTheFile) {
  open(1);
  type(QStringLiteral("  \n\t \n "));
  panel().saveButton()->click();
  EXPECT_FALSE(manager.isOpen());
  EXPECT_FALSE(contentsOf(page).contains(boxedWords));
  EXPECT_FALSE(writtenTexts().contains(boxedWords));
  EXPECT_EQ(writtenTexts().size(), 5);

  // Delete does the same without looking at the text.
  open(0);
  panel().deleteButton()->click();
  EXPECT_FALSE(manager.isOpen());
  EXPECT_FALSE(writtenTexts().contains(QStringLiteral("A sticky note")));
}

TEST_F(NoteEditorTest, CtrlReturnSavesAndReturnAloneStartsANewLine) {
  open(1);
  QPlainTextEdit* editor = panel().editor();
  editor->moveCursor(QTextCursor::End);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("more"));
  EXPECT_TRUE(manager.isOpen());
  EXPECT_EQ(panel().text(), boxedWords + QStringLiteral("\nmore"));
  QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(manager.isOpen());
  EXPECT_TRUE(writtenTexts().contains(boxedWords + QStringLiteral("\nmore")));

  // Escape and Cancel close the editor and leave the note alone.
  open(0);
  type(QStringLiteral("never saved"));
  QTest::keyClick(panel().editor(), Qt::Key_Escape);
  EXPECT_FALSE(manager.isOpen());
  open(0);
  type(QStringLiteral("never saved"));
  panel().cancelButton()->click();
  EXPECT_FALSE(manager.isOpen());
  EXPECT_EQ(annotationsOf(page)[0].contents(), QStringLiteral("A sticky note"));
}

TEST_F(NoteEditorTest, ASecondNoteReplacesThePanelAndTheNote) {
  open(0);
  QPointer<NoteEditorView> first = manager.panel();
  type(QStringLiteral("dropped"));
  open(1);
  EXPECT_NE(manager.panel(), first.data());
  EXPECT_TRUE(!first || !first->isVisible());
  EXPECT_EQ(panel().text(), boxedWords);
  EXPECT_TRUE(manager.note() == annotationsOf(page)[1]);
  panel().saveButton()->click();
  EXPECT_TRUE(writtenTexts().contains(QStringLiteral("A sticky note")));
}

TEST_F(NoteEditorTest, AFailedWriteKeepsTheEditorOpenWithTheTextAsTyped) {
  std::optional<ScopedFullDisk> full(std::in_place);
  const QByteArray before = fileBytes(path);
  const QString reason = QStringLiteral(R"(Could not save "%1": No space left on device; the note was not kept)")
                             .arg(QFileInfo(path).fileName());
  open(1);
  type(QStringLiteral("typed with care"));
  panel().saveButton()->click();
  ASSERT_TRUE(manager.isOpen());
  EXPECT_EQ(panel().text(), QStringLiteral("typed with care"));
  EXPECT_EQ(status.current(), reason);
  EXPECT_EQ(annotationsOf(page)[1].contents(), boxedWords);

  status.setCurrentText(QStringLiteral("Ready"));
  panel().deleteButton()->click();
  ASSERT_TRUE(manager.isOpen());
  EXPECT_EQ(status.current(), reason);
  EXPECT_TRUE(contentsOf(page).contains(boxedWords));
  EXPECT_EQ(fileBytes(path), before);

  // Once the file can be written, Save works on the note as it is back on its page.
  full.reset();
  panel().saveButton()->click();
  EXPECT_FALSE(manager.isOpen());
  EXPECT_TRUE(writtenTexts().contains(QStringLiteral("typed with care")));
}

TEST_F(NoteEditorTest, ANoteWhoseDocumentClosedCanOnlyBeCancelled) {
  {
    const PdfDocument other = openOrFail(writeNotesPdf(QStringLiteral("closing.pdf")));
    manager.show(annotationsOf(pageOf(other))[1], window.mapToGlobal(QPoint(100, 100)), &window);
  }
  ASSERT_TRUE(manager.isOpen());
  EXPECT_EQ(manager.note(), std::nullopt);  // the editor did not keep the document open
  panel().saveButton()->click();
  EXPECT_TRUE(manager.isOpen());
  panel().deleteButton()->click();
  EXPECT_TRUE(manager.isOpen());
  panel().cancelButton()->click();
  EXPECT_FALSE(manager.isOpen());
}

TEST_F(NoteEditorTest, HidesWhileTheApplicationIsInactiveAndStaysOpen) {
  open(1);
  manager.applyApplicationState(Qt::ApplicationInactive);
  EXPECT_TRUE(manager.isOpen());
  EXPECT_FALSE(panel().isVisible());
  manager.applyApplicationState(Qt::ApplicationActive);
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(panel().text(), boxedWords);
}

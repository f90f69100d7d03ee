#include "../EditingTestSupport.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CSVOverlayTextField.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace EditingTest {
namespace {

using Rows = QList<QStringList>;

// A grid of four rows, the third one short, shown in an active window with the keys.
class NativeCSVGridInput : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    session = openCSV("name,qty,note\napple,3,red\npear\nfig,9,dry\n");
    ASSERT_TRUE(session);
    window.resize(900, 500);
    grid = new NativeCSVGridCanvas(session, &window);
    grid->setGeometry(0, 0, 900, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, hangBoundMs));
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
  }
  void TearDown() override {
    delete grid;
    ManualClockTest::TearDown();
  }

  // The middle of a cell, or a point in the pinned headers, in the viewport.
  QPoint at(qint64 row, qint64 column) const {
    return grid->cellRect(row, column).center().toPoint() - grid->visibleRect().topLeft().toPoint();
  }
  void click(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, point);
  }
  void key(int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
  std::optional<CSVCellRange> selection() const { return session->selectedRange(); }

  std::shared_ptr<DocumentEditingSession> session;
  QWidget window;
  NativeCSVGridCanvas* grid = nullptr;
};

}  // namespace

TEST_F(NativeCSVGridInput, ClicksSelectCellsRowsColumnsOrEverythingAndBelowTheTableOnlyTakeTheKeys) {
  QLineEdit elsewhere(&window);
  elsewhere.setFocus();
  click(QPoint(300, 32 + 38 * 6));
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(selection(), std::nullopt) << "below the last row";

  const double w = grid->columnWidth();
  const struct {
    const char* name;
    QPoint point;
    CSVCellRange selected;
  } cases[] = {
      {"a cell", at(1, 1), cells(1, 1)},
      {"a row number: the row, active in its last column", QPoint(20, 32 + 38 * 2 + 5), cells(2, 0, 2, 2)},
      {"a column letter: the column, active in its last row", QPoint(int(52 + 1.5 * w), 10), cells(0, 1, 3, 1)},
      {"the corner: everything", QPoint(10, 10), cells(0, 0, 3, 2)},
      {"a missing cell of the short row", at(2, 2), cells(2, 2)},
  };
  for (const auto& c : cases) {
    click(c.point);
    EXPECT_EQ(selection(), c.selected) << c.name;
  }
}

TEST_F(NativeCSVGridInput, ShiftClickAndADragAfterItKeepTheAnchor) {
  click(at(0, 0));
  click(at(2, 1), Qt::ShiftModifier);
  EXPECT_EQ(selection(), cells(0, 0, 2, 1));
  QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(1, 1));
  QMouseEvent move(QEvent::MouseMove, QPointF(at(3, 2)), grid->viewport()->mapToGlobal(QPointF(at(3, 2))), Qt::NoButton,
                   Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(grid->viewport(), &move);
  EXPECT_EQ(selection(), cells(0, 0, 3, 2)) << "the drag extends from the shift-click's anchor";
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3, 2));
  // Past the bottom edge: the cell under the pointer, clamped into the table.
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at(1, 0));
  const QPointF belowB(at(1, 1).x(), 900);
  QMouseEvent below(QEvent::MouseMove, belowB, grid->viewport()->mapToGlobal(belowB), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &below);
  EXPECT_EQ(selection(), cells(1, 0, 3, 1));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at(1, 0));
}

TEST_F(NativeCSVGridInput, ArrowsAndTabsMoveTheActiveCellWithinTheTable) {
  const struct {
    const char* name;
    std::optional<CSVCellRange> from;
    int key;
    Qt::KeyboardModifiers modifiers;
    CSVCellRange to;
  } cases[] = {
      {"Right without a selection starts from A1", std::nullopt, Qt::Key_Right, {}, cells(0, 1)},
      {"Shift+Right without a selection", std::nullopt, Qt::Key_Right, Qt::ShiftModifier, cells(0, 0, 0, 1)},
      {"Shift+Down keeps the anchor", cells(0, 0, 0, 1), Qt::Key_Down, Qt::ShiftModifier, cells(0, 0, 1, 1)},
      {"Up stops at the top", cells(0, 2), Qt::Key_Up, {}, cells(0, 2)},
      {"Right stops at the widest row's end", cells(1, 2), Qt::Key_Right, {}, cells(1, 2)},
      {"Tab at a row's end goes to the next row", cells(0, 2), Qt::Key_Tab, {}, cells(1, 0)},
      {"Tab on the last cell stays in the last row", cells(3, 2), Qt::Key_Tab, {}, cells(3, 0)},
      {"Shift+Tab on A1 goes to the last column of row 1", cells(0, 0), Qt::Key_Backtab, Qt::ShiftModifier,
       cells(0, 2)},
      {"Shift+Tab at a row's start goes up", cells(2, 0), Qt::Key_Backtab, Qt::ShiftModifier, cells(1, 2)},
  };
  for (const auto& c : cases) {
    session->setSelectedRange(c.from);
    key(c.key, c.modifiers);
    EXPECT_EQ(selection(), c.to) << c.name;
    EXPECT_TRUE(grid->hasFocus()) << c.name << ": the keys stay in the grid";
  }
}

TEST_F(NativeCSVGridInput, ALetterEditsTheActiveCellEscapeLeavesItAndReturnCommitsOneUndoStep) {
  click(at(1, 0));
  key(Qt::Key_K, {}, QStringLiteral("k"));
  ASSERT_TRUE(grid->editor() && grid->editor()->isVisible());
  EXPECT_EQ(grid->editingCell(), (CSVCellCoordinate{1, 0}));
  EXPECT_EQ(grid->editor()->text(), "k");
  EXPECT_TRUE(grid->editor()->hasFocus());
  EXPECT_EQ(grid->editor()->geometry(), grid->cellRect(1, 0).adjusted(2, 2, -2, -2).toRect());
  key(Qt::Key_Escape);
  EXPECT_FALSE(grid->editingCell());
  EXPECT_FALSE(grid->editor()->isVisible());
  EXPECT_EQ(session->cell(1, 0), "apple");
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_FALSE(session->hasUnsavedChanges());

  key(Qt::Key_K, {}, QStringLiteral("k"));
  QTest::keyClicks(grid->editor(), "iwi");
  key(Qt::Key_Return);
  EXPECT_EQ(session->cell(1, 0), "kiwi");
  EXPECT_EQ(session->csvUndoStack().size(), 1);
  EXPECT_TRUE(grid->hasFocus());
  session->undo();
  EXPECT_EQ(session->cell(1, 0), "apple");
}

TEST_F(NativeCSVGridInput, ReturnOnAMissingCellOpensAnEmptyEditorAndCommittingPadsTheRow) {
  click(at(2, 2));
  key(Qt::Key_Return);
  ASSERT_TRUE(grid->editingCell());
  EXPECT_EQ(grid->editor()->text(), "");
  key(Qt::Key_Return);
  EXPECT_EQ(session->rows()[2], QStringList{"pear"}) << "committing nothing writes nothing";
  EXPECT_EQ(session->csvUndoStack().size(), 0);

  key(Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClicks(grid->editor(), "soft");
  click(at(0, 0));
  EXPECT_EQ(session->rows()[2], (QStringList{"pear", "", "soft"})) << "leaving the editor commits";
  EXPECT_EQ(session->csvUndoStack().size(), 1);

  // A double click edits the clicked cell with its text selected.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at(3, 1));
  ASSERT_EQ(grid->editingCell(), (CSVCellCoordinate{3, 1}));
  EXPECT_EQ(grid->editor()->selectedText(), "9");
}

TEST_F(NativeCSVGridInput, CopyDrawsAnOutlineThatMovesEveryStepUntilAClickRemovesIt) {
  click(at(1, 0));
  click(at(2, 1), Qt::ShiftModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "apple\t3\npear\t");
  EXPECT_EQ(grid->copiedRange(), cells(1, 0, 2, 1));
  EXPECT_EQ(grid->dashPhase(), 0);
  advance(0.079);
  EXPECT_EQ(grid->dashPhase(), 0);
  advance(0.001);
  EXPECT_EQ(grid->dashPhase(), -1);
  advance(0.16);
  EXPECT_EQ(grid->dashPhase(), -3);

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(grid->copiedRange()) << "undo leaves the outline";
  key(Qt::Key_Escape);
  EXPECT_FALSE(grid->copiedRange());
  key(Qt::Key_C, Qt::ControlModifier);
  click(at(0, 0));
  EXPECT_FALSE(grid->copiedRange()) << "a click on another cell";
  EXPECT_EQ(clock.pendingCount(), 0) << "and the outline's timer stops";
}

TEST_F(NativeCSVGridInput, PastingTwoLinesOfThreeAtB2FillsAndSelectsB2ToD3) {
  QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\t3\n4\t5\t6"));
  click(at(1, 1));
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(selection(), cells(1, 1, 2, 3));
  EXPECT_EQ(session->rows()[1], (QStringList{"apple", "1", "2", "3"}));
  EXPECT_EQ(session->rows()[2], (QStringList{"pear", "4", "5", "6"}));
  EXPECT_EQ(grid->contentSize().width(), 52 + 4 * grid->columnWidth()) << "the new column is laid out";
  EXPECT_EQ(session->csvUndoStack().size(), 1);

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session->rows()[1], (QStringList{"apple", "3", "red"}));
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(session->rows()[1], (QStringList{"apple", "1", "2", "3"}));
  key(Qt::Key_Backspace);
  EXPECT_EQ(session->rows()[1], (QStringList{"apple", "", "", ""})) << "Delete empties the selection";
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selection(), cells(0, 0, 3, 3));
}

TEST_F(NativeCSVGridInput, ASelectionMadeInTheGridClearsAPublishedTablePassageButNoOtherKind) {
  NativePassageSelection& passages = NativePassageSelection::shared();
  passages.setValue(NativePassageSelection::Value{NativePassageSelection::Kind::code, "x", 0, {}});
  click(at(0, 0));
  EXPECT_TRUE(passages.value());
  passages.setValue(NativePassageSelection::Value{NativePassageSelection::Kind::csv, "x", 0, {}});
  key(Qt::Key_Down);
  EXPECT_FALSE(passages.value());
}

TEST_F(NativeCSVGridInput, TheKeyHookTakesOnlyTheGridsKeys) {
  click(at(0, 0));
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool taken;
  } cases[] = {
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", true},
      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, "\x13", false},
      {"Down", Qt::Key_Down, {}, {}, true},
      {"Alt+x", Qt::Key_X, Qt::AltModifier, "x", false},
      {"F5", Qt::Key_F5, {}, {}, false},
      {"x", Qt::Key_X, {}, "x", true},
  };
  for (const auto& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    EXPECT_EQ(grid->handleKeyEvent(event), c.taken) << c.name;
    if (grid->editingCell()) grid->cancelEditing();
  }
}

}  // namespace EditingTest

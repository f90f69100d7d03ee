/*
 * Checks the CSV editor's value bar, its summary line, and the number reading and formatting
 * behind that summary. Typing in the field changes the session's rows at once; moving the focus to
 * the grid turns the edit into one undo step, while Escape puts the row back. Since focus decides
 * when an edit ends, the fixture needs an active window and waits for the grid to have the focus
 * before a test begins.
 */
#include "../EditingTestSupport.h"
#include "editing/CSVSelectionSummary.h"
#include "editing/views/CSVGridEditor.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace EditingTest {
namespace {

// The editor over a table whose second row is short, in an active window, in the C locale.
class CSVGridEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows hold 3, 1, 3 and 3 cells. The second is the short row that the padding tests edit,
    // and the last two mix numbers with text that only starts like one.
    session = openCSV("a,b,c\nd\n 12 ,1e3,7\n12abc,,x\n");
    ASSERT_TRUE(session);
    editor = std::make_unique<CSVGridEditor>(session);
    // Fixes the form of the numbers, which would otherwise follow the machine's own locale.
    editor->setLocale(QLocale::c());
    editor->resize(900, 500);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), hangBoundMs));
    ASSERT_TRUE(waitUntil([&] { return editor->grid()->hasFocus(); }));
  }

  QLineEdit& field() const { return *editor->valueField(); }
  void typeInField(const QString& text) {
    field().setFocus();
    QTest::keyClicks(&field(), text);
  }
  // Ends an edit in the field by moving the focus away. The click goes to the viewport because the
  // cell's rectangle is used in the viewport's coordinates.
  void clickGrid() {
    NativeCSVGridCanvas& grid = *editor->grid();
    const QPoint cell = grid.cellRect(0, 0).center().toPoint();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell);
  }

  // Declared before the editor, so the editor is destroyed first.
  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<CSVGridEditor> editor;
};

}  // namespace

TEST_F(CSVGridEditorTest, WithoutASelectionTheBarShowsADashADisabledFieldAndTheHint) {
  EXPECT_EQ(editor->addressLabel()->text(), "—");
  EXPECT_FALSE(field().isEnabled());
  EXPECT_EQ(field().text(), "");
  EXPECT_EQ(field().placeholderText(), "Select a cell");
  EXPECT_EQ(editor->summaryLabel()->text(), "Click to select · Shift-click or drag for a range · Double-click to edit");
  EXPECT_EQ(editor->grid()->geometry().top(), CSVGridEditor::valueBarHeight) << "the grid fills the rest";

  // The anchor is row 0, column 1 (B1) and the extent is row 2, column 0 (A3). The address keeps
  // that order instead of sorting the corners, and the field shows the extent's cell.
  session->setSelectedRange(cells(0, 1, 2, 0));
  EXPECT_EQ(editor->addressLabel()->text(), "B1:A3");
  EXPECT_TRUE(field().isEnabled());
  EXPECT_EQ(field().text(), " 12 ") << "the active cell";
}

TEST_F(CSVGridEditorTest, TypingPastAShortRowPadsItAndEscapeGivesBackTheRowAndTheGrid) {
  session->setSelectedRange(cells(1, 2));
  EXPECT_EQ(field().text(), "");
  typeInField("xy");
  // Column 2 lies two past the row's only cell, so an empty cell is filled in between.
  EXPECT_EQ(session->rows()[1], (QStringList{"d", "", "xy"})) << "live, without undo steps";
  EXPECT_TRUE(session->csvUndoStack().isEmpty());

  QTest::keyClick(&field(), Qt::Key_Escape);
  EXPECT_EQ(session->rows()[1], QStringList{"d"}) << "its text and its length";
  EXPECT_FALSE(session->hasUnsavedChanges());
  EXPECT_TRUE(session->csvUndoStack().isEmpty());
  EXPECT_TRUE(editor->grid()->hasFocus());
  EXPECT_EQ(field().text(), "");
}

TEST_F(CSVGridEditorTest, LeavingTheFieldMakesItsEditOneUndoStepOrNoneWhenNothingChanged) {
  session->setSelectedRange(cells(0, 1));
  typeInField("ee");
  clickGrid();
  // The field held "b" and the typed text went after it. Two keystrokes still make a single undo
  // step.
  EXPECT_EQ(session->cell(0, 1), "bee");
  ASSERT_EQ(session->csvUndoStack().size(), 1);
  session->undo();
  EXPECT_EQ(session->cell(0, 1), "b");
  EXPECT_FALSE(session->hasUnsavedChanges());

  // Changed and changed back, on a cell that exists and on one past a short row.
  for (const CSVCellRange& cell : {cells(0, 1), cells(1, 2)}) {
    // For the second cell, typing z pads the row from one cell to three. Deleting z must also drop
    // the padding, or the session would count as changed although no text differs.
    session->setSelectedRange(cell);
    typeInField("z");
    QTest::keyClick(&field(), Qt::Key_Backspace);
    clickGrid();
  }
  EXPECT_EQ(session->csvUndoStack().size(), 0);
  EXPECT_FALSE(session->hasUnsavedChanges()) << "the short row is as long as it was";

  // A padded row comes back whole when its edit is undone.
  session->setSelectedRange(cells(1, 2));
  typeInField("q");
  clickGrid();
  session->undo();
  EXPECT_EQ(session->rows()[1], QStringList{"d"});
  EXPECT_FALSE(session->hasUnsavedChanges());
}

TEST_F(CSVGridEditorTest, TheSummaryCountsExistingCellsAndAddsUpTheNumbers) {
  // In the first case the fifth row does not exist and the short row has one cell, so 2 + 1 + 2 +
  // 2 = 7 cells count. The numbers are 12 and 1e3: sum 1012, average 506. The third case gives
  // 1019 / 3 = 339.667. Without a number, sum and average are left out.
  const struct {
    const char* name;
    CSVCellRange selection;
    const char* summary;
  } cases[] = {
      {"past the table", cells(0, 0, 4, 1), "5 × 2 · 7 cells · Sum 1,012 · Avg 506"},
      {"past a short row", cells(0, 0, 1, 1), "2 × 2 · 3 cells"},
      {"numbers with spaces and exponents", cells(2, 0, 2, 2), "1 × 3 · 3 cells · Sum 1,019 · Avg 339.667"},
      {"text and empty cells are no numbers", cells(3, 0, 3, 2), "1 × 3 · 3 cells"},
  };
  // This locale groups thousands, hence 1,012 where the C locale set by the fixture would show no
  // comma.
  editor->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const auto& c : cases) {
    session->setSelectedRange(c.selection);
    EXPECT_EQ(editor->summaryLabel()->text(), QString::fromUtf8(c.summary)) << c.name;
  }

  // Two cells in the first row and one in each of the next two make four; the last two selected
  // rows are past the table.
  auto four = openCSV("a,b\nc\nd\n");
  four->setSelectedRange(cells(0, 0, 4, 1));
  EXPECT_EQ(CSVSelectionSummary::text(*four, QLocale::c()), "5 × 2 · 4 cells");
}

TEST(CSVSelectionSummary, NumbersShowAtMostThreeFractionDigitsInTheLocalesForm) {
  // 25 / 12 is 2.08333 and is cut to three digits, while 6.25 gets no zeros added. A small
  // negative value that rounds to zero must lose its minus sign too.
  const struct {
    double value;
    QLocale locale;
    const char* shown;
  } cases[] = {
      {12, QLocale::c(), "12"},
      {25.0 / 12, QLocale::c(), "2.083"},
      {6.25, QLocale::c(), "6.25"},
      {-0.0001, QLocale::c(), "0"},
      {1234567.5, QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567.5"},
      {1.5, QLocale(QLocale::German, QLocale::Germany), "1,5"},
  };
  for (const auto& c : cases) EXPECT_EQ(CSVSelectionSummary::formatNumber(c.value, c.locale), c.shown) << c.value;

  // Inside this test the array hides the cells() helper. White space around a number is ignored,
  // but the rest must be a number as a whole, so 12abc is refused, as are inf and a decimal comma.
  const struct {
    const char* cell;
    std::optional<double> number;
  } cells[] = {{" 12 ", 12},       {"1e3", 1000},         {"\n-7.5\t", -7.5},   {"12abc", std::nullopt},
               {"", std::nullopt}, {"inf", std::nullopt}, {"1,5", std::nullopt}};
  for (const auto& c : cells) EXPECT_EQ(CSVSelectionSummary::number(c.cell), c.number) << c.cell;
}

// 2 + 2 + 2.25 = 6.25, and a third of that is 2.08333.
TEST(CSVSelectionSummary, AnAverageOfTwelfthsShowsThreeDigitsInTheCLocale) {
  auto table = openCSV("2,2,2.25\n");
  table->setSelectedRange(cells(0, 0, 0, 2));
  EXPECT_EQ(CSVSelectionSummary::text(*table, QLocale::c()), "1 × 3 · 3 cells · Sum 6.25 · Avg 2.083");
}

}  // namespace EditingTest

/*
 * Checks editing of a CSV table through its session: cell references, cell writes, row and column
 * changes, transforms of the selection and the undo history. Tests open a table from bytes, apply
 * changes and compare the whole list of rows, because short rows must stay short unless a change
 * lengthens them. The size of the undo stack serves as a second measure: it tells a recorded
 * change from one that was ignored.
 */
#include "EditingTestSupport.h"

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace EditingTest {
using Rows = QList<QStringList>;

TEST(CSVCellRange, ReferencesNameTheAnchorFirstInSpreadsheetLetters) {
  // The letters have no zero, so they are not plain base 26: 26 one-letter and 26 * 26 = 676
  // two-letter names cover columns 0 to 701, which makes 701 "ZZ" and 702 "AAA". A negative column
  // is named like column 0.
  const struct {
    qint64 column;
    const char* letters;
  } columns[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {-4, "A"}};
  for (const auto& c : columns) EXPECT_EQ(csvColumnLetters(c.column), c.letters) << c.column;

  EXPECT_EQ(cells(0, 0).referenceLabel(), "A1");
  EXPECT_EQ(cells(4, 2, 1, 0).referenceLabel(), "C5:A2") << "unsorted";
  const CSVCellRange range = cells(4, 2, 1, 0);
  EXPECT_TRUE(range.contains({1, 0}));
  EXPECT_TRUE(range.contains({4, 2}));
  EXPECT_TRUE(range.contains({3, 1}));
  EXPECT_FALSE(range.contains({0, 1}));
  EXPECT_FALSE(range.contains({2, 3}));
}

TEST(CSVEditing, TheHistoryKeepsTheNewestHundredSteps) {
  auto table = openCSV("start\n");
  // Edit 1 replaces "start", edit 2 replaces "1" and so on; the 101st pushes out the oldest step,
  // so undoing ends at "1". The loops below call 150 times, and the calls past the end of the
  // history change nothing.
  for (int i = 1; i <= 101; ++i) table->setCell(0, 0, QString::number(i), true);
  EXPECT_EQ(table->csvUndoStack().size(), 100);
  for (int i = 0; i < 150; ++i) table->undo();
  EXPECT_EQ(table->rows(), (Rows{{"1"}})) << "the first edit can no longer be undone";
  EXPECT_EQ(table->csvRedoStack().size(), 100);
  for (int i = 0; i < 150; ++i) table->redo();
  EXPECT_EQ(table->rows(), (Rows{{"101"}}));
}

TEST(CSVEditing, UndoAndRedoBringBackTheTableWithItsSelection) {
  auto table = openCSV("a,b\nc,d\n");
  table->setSelectedRange(cells(0, 1));
  const qint64 inserted = table->insertRow(0);
  EXPECT_EQ(inserted, 1);
  // The selection moves after the insertion, so undo has to put back the older one and keep this
  // one for redo.
  table->setSelectedRange(cells(1, 0));
  EXPECT_EQ(table->rows(), (Rows{{"a", "b"}, {"", ""}, {"c", "d"}}));

  table->undo();
  EXPECT_EQ(table->rows(), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(table->selectedRange(), cells(0, 1)) << "the selection before the insertion";
  table->redo();
  EXPECT_EQ(table->rows(), (Rows{{"a", "b"}, {"", ""}, {"c", "d"}}));
  EXPECT_EQ(table->selectedRange(), cells(1, 0)) << "the selection before the undo";

  table->undo();
  ASSERT_EQ(table->csvRedoStack().size(), 1);
  table->setCell(0, 0, "A", true);
  EXPECT_TRUE(table->csvRedoStack().isEmpty()) << "a new change after an undo ends the redo history";
  table->redo();
  EXPECT_EQ(table->rows(), (Rows{{"A", "b"}, {"c", "d"}}));
}

TEST(CSVEditing, CellWritesPadOnlyTheirRowAndUnchangedTextRecordsNothing) {
  auto table = openCSV("a,b\nc,d,e\n");
  table->setCell(0, 1, "b", true);
  EXPECT_TRUE(table->csvUndoStack().isEmpty());
  EXPECT_FALSE(table->hasUnsavedChanges());

  // The row has two cells, so columns 2 to 4 are filled with empty text and "f" lands in column 5;
  // the other row keeps its three cells.
  table->setCell(0, 5, "f", true);
  EXPECT_EQ(table->rows(), (Rows{{"a", "b", "", "", "", "f"}, {"c", "d", "e"}}));
  EXPECT_EQ(table->columnCount(), 6);
  // Rows that do not exist and negative columns are left alone.
  for (const auto& [row, column] : {std::pair<qint64, qint64>{2, 0}, {-1, 0}, {0, -1}}) {
    table->setCell(row, column, "x", true);
    table->recordCellEditUndo(row, column, "x");
  }
  EXPECT_EQ(table->rows(), (Rows{{"a", "b", "", "", "", "f"}, {"c", "d", "e"}}));
  EXPECT_EQ(table->csvUndoStack().size(), 1);
}

TEST(CSVEditing, AnInPlaceEditIsOneUndoStep) {
  auto table = openCSV("name\nold\n");
  table->setSelectedRange(cells(1, 0));
  // With false as the last argument a write changes the cell but records no step. Typing goes in
  // this way, and the one step comes afterwards, made from the text the cell held before.
  for (const char* typed : {"n", "ne", "new"}) table->setCell(1, 0, QString::fromLatin1(typed), false);
  EXPECT_TRUE(table->csvUndoStack().isEmpty());
  table->recordCellEditUndo(1, 0, "old");
  EXPECT_EQ(table->rows(), (Rows{{"name"}, {"new"}})) << "recording changes nothing in the table";
  table->undo();
  EXPECT_EQ(table->rows(), (Rows{{"name"}, {"old"}}));
  table->redo();
  EXPECT_EQ(table->rows(), (Rows{{"name"}, {"new"}}));
}

TEST(CSVEditing, RowsAndColumnsAreInsertedAndDeletedWhereAsked) {
  auto table = openCSV("");
  EXPECT_EQ(table->insertRow(std::nullopt), 0);
  EXPECT_EQ(table->rows(), (Rows{{""}})) << "an empty table gets a row of one cell";

  table = openCSV("a\nb,c\nd\n");
  // The index names the row to insert after: 2 in a table of three rows gives the new row index 3,
  // -5 gives 0, and no index appends.
  EXPECT_EQ(table->insertRow(2), 3) << "after the last row: appended";
  EXPECT_EQ(table->insertRow(-5), 0) << "kept within the table";
  EXPECT_EQ(table->insertRow(std::nullopt), 5);
  // New rows take the width of the widest row, here two cells, and the short rows stay as they
  // are.
  EXPECT_EQ(table->rows(), (Rows{{"", ""}, {"a"}, {"b", "c"}, {"d"}, {"", ""}, {"", ""}}));

  table->addColumn();
  EXPECT_EQ(table->rows(), (Rows{{"", "", ""}, {"a", ""}, {"b", "c", ""}, {"d", ""}, {"", "", ""}, {"", "", ""}}))
      << "each row grows at its own end";
  const qsizetype steps = table->csvUndoStack().size();
  table->deleteRow(6);
  table->deleteRow(-1);
  EXPECT_EQ(table->csvUndoStack().size(), steps) << "no such row: no step";

  table = openCSV("a,b,c,d\n");
  table->deleteRow(0);
  EXPECT_EQ(table->rows(), (Rows{{""}})) << "the last row gone leaves one cell, whatever the width was";
  table = openCSV("");
  table->addColumn();
  EXPECT_EQ(table->rows(), (Rows{{""}}));
}

TEST(CSVEditing, ClearingAndTransformingTouchOnlyCellsThatExist) {
  auto table = openCSV("a,b,c\nd\ne,f\n");
  table->clearSelectedCells();
  table->transformSelection("uppercase");
  EXPECT_TRUE(table->csvUndoStack().isEmpty()) << "nothing selected: nothing recorded";

  // The range reaches past the table to row 7 and column 4. Row 0 loses the text of columns 1 and
  // 2, row 2 that of column 1, and "d" lies outside the range.
  table->setSelectedRange(cells(0, 1, 7, 4));
  table->clearSelectedCells();
  EXPECT_EQ(table->rows(), (Rows{{"a", "", ""}, {"d"}, {"e", ""}})) << "short rows are not lengthened";
  EXPECT_EQ(table->csvUndoStack().size(), 1);
  table->clearSelectedCells();
  EXPECT_EQ(table->csvUndoStack().size(), 2) << "a selection makes a step even when nothing changes";

  table = openCSV("\"  keep inner  \",x\n\"\tstra\u00dfe \n\",\u039f\u0394\u039f\u03a3\n");
  table->setSelectedRange(cells(1, 0, 0, 0));
  table->transformSelection("trim");
  EXPECT_EQ(table->rows()[0][0], "keep inner");
  EXPECT_EQ(table->rows()[1][0], "stra\u00dfe");
  table->setSelectedRange(cells(0, 0, 1, 1));
  // Upper-casing may lengthen a cell, as one sharp s becomes "SS", and lower-casing does not bring
  // it back: the result is "strasse".
  table->transformSelection("uppercase");
  EXPECT_EQ(table->rows(), (Rows{{"KEEP INNER", "X"}, {"STRASSE", "\u039f\u0394\u039f\u03a3"}}));
  table->transformSelection("lowercase");
  EXPECT_EQ(table->rows(), (Rows{{"keep inner", "x"}, {"strasse", "\u03bf\u03b4\u03bf\u03c2"}}))
      << "a final sigma lower-cases to its final form";
  const qsizetype steps = table->csvUndoStack().size();
  table->transformSelection("reverse");
  EXPECT_EQ(table->csvUndoStack().size(), steps) << "an unknown transform is no step";
  table->undo();
  EXPECT_EQ(table->rows()[1][0], "STRASSE");
}

// Snapshots share blocks of rows with their neighbours; every step of a long table must still
// come back exactly, whether the change kept the rows in place or moved them.
TEST(CSVEditing, EveryStepOfALongTableComesBackExactly) {
  QByteArray text;
  for (int i = 0; i < 1000; ++i) text += "row " + QByteArray::number(i) + ",x\n";
  auto table = openCSV(text);
  QList<Rows> states = {table->rows()};
  const std::function<void()> steps[] = {
      [&] { table->setCell(10, 0, "ten", true); },
      [&] { table->setCell(600, 1, "six hundred", true); },
      [&] { table->insertRow(300); },
      [&] { table->deleteRow(5); },
      [&] { table->setCell(999, 0, "last", true); },
      [&] { table->paste("a\tb\nc", 700, 1); },
      [&] {
        // Selecting is not a step of its own: one undo per entry must match the recorded states.
        table->setSelectedRange(cells(250, 0, 260, 1));
        table->clearSelectedCells();
      },
      [&] { table->addColumn(); },
  };
  for (const auto& step : steps) {
    step();
    states.append(table->rows());
  }
  // states[0] is the opened table and states[i] the table after step i. The last entry is what the
  // table holds now, so undoing starts at the one before it.
  for (qsizetype i = states.size() - 2; i >= 0; --i) {
    table->undo();
    ASSERT_EQ(table->rows(), states[i]) << "undo to step " << i;
  }
  EXPECT_FALSE(table->hasUnsavedChanges());
  for (qsizetype i = 1; i < states.size(); ++i) {
    table->redo();
    ASSERT_EQ(table->rows(), states[i]) << "redo to step " << i;
  }
}

}  // namespace EditingTest

/*
 * Checks how the cells of a table opened from CSV bytes reach the clipboard and how pasted text
 * changes such a table. The copying tests call a copy method and read the result back from the
 * system clipboard, which the whole process shares, so the fixture resets it before each test. The
 * paste test hands its text to the session directly and compares the rows, the returned range and
 * the undo history.
 */
#include "EditingTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace EditingTest {
using Rows = QList<QStringList>;

namespace {
class CSVClipboardTest : public ::testing::Test {
 protected:
  // The known word shows whether a copy wrote anything: if it is still there afterwards, the
  // clipboard was left alone. Without it, text from an earlier test could pass for a result.
  void SetUp() override { clipboard()->setText(QStringLiteral("before")); }
  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
  static QString copied() { return clipboard()->text(); }
};
}  // namespace

TEST_F(CSVClipboardTest, TheSelectionCopiesAsARectangleOfTabSeparatedCells) {
  auto table = openCSV("\"a\tb\",c,x\nd,\"e\nf\"\ng\n");
  table->copySelection();
  EXPECT_EQ(copied(), "before") << "nothing selected: the clipboard keeps what it had";

  // The corners come last first: rows 0 to 1 and columns 0 to 1 are meant, so the "x" in column 2
  // stays out.
  table->setSelectedRange(cells(1, 1, 0, 0));
  table->copySelection();
  EXPECT_EQ(copied(), "a b\tc\nd\te f") << "tabs and line feeds in cells become spaces; no final line feed";

  // Beyond a short row the missing cells are empty; rows below the table give no line.
  table->setSelectedRange(cells(2, 0, 9, 2));
  // Only row 2 exists, with "g" alone in it: columns 1 and 2 add two tabs, rows 3 to 9 not even a
  // line feed.
  table->copySelection();
  EXPECT_EQ(copied(), "g\t\t");
  table->setSelectedRange(cells(5, 0, 6, 1));
  table->copySelection();
  // A selection wholly below the table still replaces the clipboard, with empty text; no selection
  // at all leaves it as it was.
  EXPECT_EQ(copied(), "");
}

TEST_F(CSVClipboardTest, TheSheetCopiesEveryRowAsItIs) {
  auto table = openCSV("a,b,c\nd\n\"e\te\",\"cr\rstays\"\n");
  table->copySheet();
  EXPECT_EQ(copied(), "a\tb\tc\nd\ne e\tcr\rstays") << "ragged rows stay ragged";
  openCSV("")->copySheet();
  EXPECT_EQ(copied(), "");
}

TEST_F(CSVClipboardTest, TheMarkdownTableIsAsWideAsTheWidestRowWithBarsAndBreaksEscaped) {
  auto table = openCSV("Name,Note\n\"a|b\",\"line one\nline two\",extra\n");
  const QString expected = QStringLiteral(
      "| Name | Note |  |\n"
      "| --- | --- | --- |\n"
      "| a\\|b | line one<br>line two | extra |");
  EXPECT_EQ(table->markdownTable(), expected);
  EXPECT_TRUE(table->copyMarkdownTable());
  EXPECT_EQ(copied(), expected);

  EXPECT_EQ(openCSV("only,header\n")->markdownTable(), "| only | header |\n| --- | --- |");
  auto blank = openCSV("");
  EXPECT_EQ(blank->markdownTable(), std::nullopt);
  clipboard()->setText(QStringLiteral("before"));
  EXPECT_FALSE(blank->copyMarkdownTable());
  EXPECT_EQ(copied(), "before") << "an empty table leaves the clipboard alone";
}

TEST_F(CSVClipboardTest, PasteWritesTheBlockGrowingThePaddingTheTableAsOneStep) {
  // Growth goes by direction. Pasting below the table adds rows as wide as the table and leaves
  // short ones alone, as with "d" in the row 5 case; pasting past its right edge pads every row to
  // the new width.
  const struct {
    const char* name;
    QByteArray table;
    QString text;
    qint64 row;
    qint64 column;
    Rows rows;
    CSVCellRange pasted;
  } cases[] = {
      {"two by two into an empty table", "", "a\tb\nc\td", 0, 0, {{"a", "b"}, {"c", "d"}}, cells(0, 0, 1, 1)},
      {"a shorter second line", "", "a\tb\nc", 0, 0, {{"a", "b"}, {"c", ""}}, cells(0, 0, 1, 1)},
      {"one trailing line feed is dropped", "", "a\nb\n", 0, 0, {{"a"}, {"b"}}, cells(0, 0, 1, 0)},
      {"only one is dropped", "", "a\nb\n\n", 0, 0, {{"a"}, {"b"}, {""}}, cells(0, 0, 2, 0)},
      {"CR LF line ends", "", "a\tb\r\nc\td\r\n", 0, 0, {{"a", "b"}, {"c", "d"}}, cells(0, 0, 1, 1)},
      {"a lone CR", "", "a\rb", 0, 0, {{"a"}, {"b"}}, cells(0, 0, 1, 0)},
      {"below a two-row table",
       "a,b,c\nd\n",
       "x",
       5,
       0,
       {{"a", "b", "c"}, {"d"}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"x", "", ""}},
       cells(5, 0)},
      {"below and wider",
       "a\nb\n",
       "x",
       3,
       3,
       {{"a", "", "", ""}, {"b", "", "", ""}, {"", "", "", ""}, {"", "", "", "x"}},
       cells(3, 3)},
      {"a right edge at column 7 pads every row",
       "a\nb,c\n",
       "y\tz",
       0,
       6,
       {{"a", "", "", "", "", "", "y", "z"}, {"b", "c", "", "", "", "", "", ""}},
       cells(0, 6, 0, 7)},
      {"cells beyond a shorter line keep their text",
       "1,2\n3,4\n",
       "a\tb\nc",
       0,
       0,
       {{"a", "b"}, {"c", "4"}},
       cells(0, 0, 1, 1)},
      {"empty text empties the start cell", "1,2\n", "", 0, 1, {{"1", ""}}, cells(0, 1)},
      {"double quotes arrive as they are", "", "\"a\"\tb\"\n", 0, 0, {{"\"a\"", "b\""}}, cells(0, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    auto table = openCSV(c.table);
    const Rows before = table->rows();
    EXPECT_EQ(table->paste(c.text, c.row, c.column), c.pasted) << c.name;
    EXPECT_EQ(table->rows(), c.rows) << c.name;
    // Added rows, padding and new text count as one step, so a single undo must bring back the
    // opened table.
    ASSERT_EQ(table->csvUndoStack().size(), 1) << c.name;
    table->undo();
    EXPECT_EQ(table->rows(), before) << c.name;
  }

  auto table = openCSV("a\n");
  EXPECT_EQ(table->paste("x", -1, 0), std::nullopt);
  EXPECT_EQ(table->paste("x", 0, -1), std::nullopt);
  EXPECT_EQ(table->rows(), (Rows{{"a"}}));
  EXPECT_TRUE(table->csvUndoStack().isEmpty());
}

}  // namespace EditingTest

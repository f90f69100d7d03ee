/*
 * Exercises a CSV sheet shown as a document: its rows are split into pages of fifty as CSV text,
 * and the sheet is also given as one HTML table. Most drivers are built from text in memory; one
 * test goes through a file on disk. Page text can be read with text() or through the reader from
 * pageTextReader(), and the later tests hold both to the same result.
 */
#include "documents/CSVDriver.h"

#include "documents/CsvCodec.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The header counts as a row, so row n, counted from 0, reads "n,item n" and the second page
// starts with "50,item 50". A count of 0 would still give the header, which is why the empty case
// passes an empty string instead.
QString rowsText(int count) {
  QString text = QStringLiteral("id,name\n");
  for (int i = 1; i < count; ++i) text += QStringLiteral("%1,item %1\n").arg(i);
  return text;
}

TEST(CSVDriverTest, PagesHoldFiftyRowsAsCsvText) {
  const struct {
    int rows;
    int pages;
  } cases[] = {{0, 1}, {1, 1}, {50, 1}, {51, 2}, {120, 3}};
  for (const auto& c : cases) {
    const CSVDriver driver({.text = c.rows == 0 ? QString() : rowsText(c.rows), .title = "t"});
    EXPECT_EQ(driver.pageCount(), c.pages) << c.rows;
    EXPECT_EQ(driver.webDocument()->logicalPageCount, c.pages);
  }
  const CSVDriver driver({.text = rowsText(120), .title = "t"});
  EXPECT_TRUE(driver.text(0, 0).startsWith("id,name\n1,item 1\n"));
  EXPECT_TRUE(driver.text(1, 1).startsWith("50,item 50\n"));
  EXPECT_EQ(driver.text(2, 2).count(QLatin1Char('\n')), 19) << "rows 100 to 119, no final line break";
  EXPECT_TRUE(driver.text(2, 2).endsWith("119,item 119"));
  EXPECT_EQ(CSVDriver({.text = "", .title = "t"}).text(0, 0), "");
}

TEST(CSVDriverTest, TableHasAHeaderEscapedCellsAndEvenColumns) {
  const CSVDriver driver({.text = "name,note\n\"a, b\",<script>x</script>\nonly\n", .title = "t"});
  const QString html = QString::fromUtf8(driver.pageHTML());
  EXPECT_TRUE(html.contains("<thead><tr><th>name</th><th>note</th></tr>"));
  // The quotes around "a, b" are CSV syntax and vanish from the cell, while the page text below
  // needs them again because the cell holds a comma. The angle brackets must become entities, or
  // the cell would turn into a script element.
  EXPECT_TRUE(html.contains("<tr><td>a, b</td><td>&lt;script&gt;x&lt;/script&gt;</td></tr>"));
  EXPECT_TRUE(html.contains("<tr><td>only</td><td></td></tr>")) << "short rows are padded";
  EXPECT_EQ(driver.text(0, 0), "name,note\n\"a, b\",<script>x</script>\nonly") << "page text keeps CSV quoting";
}

TEST(CSVDriverTest, OpensAFileWithItsNameAsTitle) {
  const QString path = TestEnvironment::home() + "/sales.2024.csv";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xEF\xBB\xBFregion,total\r\nnorth,12\r\n");
  // Closing writes out the buffered bytes before the driver reads the file.
  file.close();
  const auto opened = CSVDriver::openFile(path);
  ASSERT_TRUE(opened);
  // Only the last suffix is dropped, so the inner dot of the name survives.
  EXPECT_EQ((*opened)->title(), "sales.2024");
  EXPECT_EQ((*opened)->docType(), "csv");
  EXPECT_EQ((*opened)->text(0, 0), "region,total\nnorth,12") << "no byte-order mark, CR LF read as line ends";
  EXPECT_FALSE(CSVDriver::openFile(TestEnvironment::home() + "/missing.csv"));
}

// Rows are found in the bytes without parsing the cells: whatever a row holds (quoted commas and
// line breaks, doubled quotes, a lone CR, an empty line, an unclosed quote at the end), the
// pages hold exactly the rows a parse of the whole text gives, and the table shows each once.
TEST(CSVDriverTest, PagesHoldTheRowsAWholeParseGives) {
  QString text = QStringLiteral("id,note\n");
  for (int i = 1; i < 140; ++i) {
    // Remainders 5 and 6 take the plain row. The line break in case 0 lies inside quotes and must
    // not start a row, whereas the lone CR in case 2 does end one.
    switch (i % 7) {
      case 0: text += QStringLiteral("%1,\"two\nlines, and a comma\"\n").arg(i); break;
      case 1: text += QStringLiteral("%1,\"say \"\"hi\"\"\",extra\r\n").arg(i); break;
      case 2: text += QStringLiteral("%1,old mac line\r").arg(i); break;
      case 3: text += QStringLiteral("\n"); break;
      case 4: text += QStringLiteral("%1,mid\"quote,x\"y\n").arg(i); break;
      default: text += QStringLiteral("%1,plain\n").arg(i); break;
    }
  }
  text += QStringLiteral("140,\"never closed\nstill the note");
  // Parsing the whole text at once gives the reference that the driver's paging is measured
  // against.
  const QList<QStringList> whole = parseCSV(text);
  const CSVDriver driver({.text = text, .title = "t"});
  EXPECT_EQ(driver.rowCount(), whole.size());
  // Adding 49 rounds the division up: 100 rows give 2 pages and 101 give 3.
  ASSERT_EQ(driver.pageCount(), (whole.size() + 49) / 50);
  const std::optional<PageTexts> read = driver.pageTextReader();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), driver.pageCount());
  for (int page = 0; page < driver.pageCount(); ++page) {
    QString expected = serializeCSV(whole.mid(page * 50, 50));
    // serializeCSV ends its last row with a line break, which page text leaves out.
    expected.chop(1);
    EXPECT_EQ(driver.text(page, page), expected) << page;
    EXPECT_EQ(read->at(page), expected) << page;
  }
  const QString html = QString::fromUtf8(driver.pageHTML());
  EXPECT_EQ(html.count(QStringLiteral("<tr>")), whole.size());
  // The header has two cells; the rows with "extra" have three, so the header is padded too.
  EXPECT_EQ(html.count(QStringLiteral("<th>")), 3) << "the widest row sets the columns";
  EXPECT_TRUE(html.contains(QStringLiteral("<td>never closed\nstill the note</td>")));
}

TEST(CSVDriverTest, AnEmptySheetIsOneEmptyPageAndAnEmptyTable) {
  const CSVDriver driver({.text = "", .title = "t"});
  EXPECT_EQ(driver.pageCount(), 1);
  EXPECT_EQ(driver.rowCount(), 0);
  // Page 0 exists although there are no rows, so index 0 is valid.
  EXPECT_EQ(driver.pageTextReader()->at(0), "");
  // Rows of empty cells leave a page without text, read either way.
  const CSVDriver blank({.text = "\n\n \n", .title = "t"});
  EXPECT_EQ(blank.text(0, 0), "");
  EXPECT_EQ(blank.pageTextReader()->at(0), "");
  // This is the table of the empty sheet, not of the blank one. The text looked for runs straight
  // from the table tag to tbody, leaving no place for a header.
  const QString html = QString::fromUtf8(driver.pageHTML());
  EXPECT_TRUE(html.contains(QStringLiteral("<table class=\"tw-csv tw-window\">\n<tbody"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<thead>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<tr>")));
}

}  // namespace

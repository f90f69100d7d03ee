#include "EditingTestSupport.h"

#include <QFile>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace EditingTest {

// Debian's own release table: ragged rows (the newest releases have no end-of-life dates yet),
// LF line ends and no quotes, written by another program than ours.
TEST(RealCSVFile, OneEditedCellChangesOnlyItsOwnBytes) {
  const QString source = QStringLiteral("/usr/share/distro-info/debian.csv");
  if (!QFile::exists(source)) GTEST_SKIP() << "distro-info-data is not installed";
  const QByteArray original = read(source);
  ASSERT_FALSE(original.isEmpty());
  auto table = openCSV(original);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rows().value(1).value(1), "Buzz");
  qsizetype shortest = table->columnCount();
  for (const QStringList& row : table->rows()) shortest = std::min(shortest, row.size());
  ASSERT_LT(shortest, table->columnCount()) << "the table is ragged";

  table->setCell(1, 1, "Buzz Lightyear", true);
  ASSERT_TRUE(table->save());
  QByteArray expected = original;
  const qsizetype at = expected.indexOf("\n1.1,Buzz,");
  ASSERT_GT(at, 0);
  expected.replace(at + 5, 4, "Buzz Lightyear");
  EXPECT_EQ(read(path("table.csv")), expected);

  auto reopened = tryOpen(path("table.csv"), DocumentEditingSession::Kind::csv);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->rows(), table->rows());
  EXPECT_FALSE((*reopened)->hasUnsavedChanges());
}

}  // namespace EditingTest

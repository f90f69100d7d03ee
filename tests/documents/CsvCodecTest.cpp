/*
 * Checks reading and writing CSV apart and then together: whatever rows parseCSV makes of a text,
 * serializeCSV must write so that they read back the same. The inputs mix line ends, quoted cells
 * and misplaced quotes.
 */
#include "documents/CsvCodec.h"

#include <gtest/gtest.h>

using Rows = QList<QStringList>;

TEST(CsvCodecTest, ParsesRowsAndFields) {
  // A final line end opens no further row, but a blank line is a row with one empty field, so
  // "a\n\nb\n" gives three rows. Line ends inside quotes are kept exactly as written.
  const struct {
    const char* text;
    Rows expected;
  } cases[] = {
      {"", Rows{}},
      {"a,b\n1,2\n", Rows{{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2", Rows{{"a", "b"}, {"1", "2"}}},
      {"a\rb\rc", Rows{{"a"}, {"b"}, {"c"}}},
      {"a\n\nb\n", Rows{{"a"}, {""}, {"b"}}},
      {"\n", Rows{{""}}},
      {"a,\n", Rows{{"a", ""}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", Rows{{"x, y", "say \"hi\""}}},
      {"\"line 1\nline 2\r\nline 3\",z", Rows{{"line 1\nline 2\r\nline 3", "z"}}},
      {"\"\",b", Rows{{"", "b"}}},
      // A quote inside an unquoted field is text: commas and rows after it stay commas and rows.
      {"5\" screen,12\nnext,row", Rows{{"5\" screen", "12"}, {"next", "row"}}},
      // Text after a closing quote is kept.
      {"\"ab\"cd,e", Rows{{"abcd", "e"}}},
      // An unterminated quote keeps its text.
      {"a,\"open\nstill", Rows{{"a", "open\nstill"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCSV(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

TEST(CsvCodecTest, SerializesWithQuotingOnlyWhereNeeded) {
  EXPECT_EQ(serializeCSV({}), "");
  // A row with a single empty cell is written as a blank line, which the parser turns back into
  // that row.
  EXPECT_EQ(serializeCSV(Rows{{"a", "b c"}, {""}}), "a,b c\n\n");
  // A lone CR needs quotes as well, since the parser would otherwise end the row there.
  EXPECT_EQ(serializeCSV(Rows{{"x,y", "say \"hi\"", "l1\nl2", "cr\rhere"}}),
            "\"x,y\",\"say \"\"hi\"\"\",\"l1\nl2\",\"cr\rhere\"\n");
}

TEST(CsvCodecTest, SavingWhatWasReadKeepsEveryCell) {
  const char* inputs[] = {
      "name,quote\n\"Smith, J\",\"He said \"\"no\"\"\"\n",
      "a,b\r\n1,2\r\n",
      "mac\rline\rends\r",
      "trailing,lf\n",
      "no,final,line,break",
      "\"multi\nline\r\ncell\",x\n",
      "5\" screen,12\" ruler\n",
      "\"ab\"cd,e\n",
      "\n\nx\n",
      "a,\"\",\"\"\"\"\n",
      "\"cell with lone\rCR\"\n",
  };
  // Rows are compared, not bytes, because saving may change the text: CR LF becomes LF, and "ab"cd
  // is written as abcd. After one save the form is settled.
  for (const char* input : inputs) {
    const Rows first = parseCSV(QString::fromUtf8(input));
    const QString saved = serializeCSV(first);
    EXPECT_EQ(parseCSV(saved), first) << input;
    EXPECT_EQ(serializeCSV(parseCSV(saved)), saved) << input << " (saving again changes nothing)";
  }
  // Cells with every special character survive a save and a read.
  const Rows rows{{"", ",", "\"", "\n", "\r", "\r\n", "a\"b", " lead", "trail "}, {"x"}};
  EXPECT_EQ(parseCSV(serializeCSV(rows)), rows);
}

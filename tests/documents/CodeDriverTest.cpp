/*
 * Feeds the code-file reader generated and handwritten source text and checks how it splits lines
 * into pages, renders them as HTML and picks lines for recall questions. Tests that need a real
 * file write one into the test home folder and open it with openFile; the others build a driver
 * straight from a string. Page numbers passed to text and codeRecallCandidates count from 0, while
 * line numbers count from 1.
 */
#include "documents/CodeDriver.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each line gets an end, the last one included, so a count of 200 gives 200 line ends and must
// still be read as 200 lines. The lines are all different and long enough to be picked as recall
// candidates, which the range test depends on.
QString numberedLines(int count, const QString& end = QStringLiteral("\n")) {
  QString text;
  for (int i = 1; i <= count; ++i) text += QStringLiteral("value_%1 = compute(%1)").arg(i) + end;
  return text;
}

// Takes raw bytes so that a test can store text that is not valid UTF-8. The file is closed when
// it goes out of scope, so the bytes are on disk before the caller opens the returned path.
QString writeCodeFile(const QString& name, const QByteArray& bytes) {
  const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

CodeDriver driverFor(const QString& text, const QString& extension = QStringLiteral("py")) {
  return CodeDriver({.text = text, .title = "t." + extension, .extension = extension});
}

TEST(CodeDriverTest, PagesHoldEightyLines) {
  const auto opened = CodeDriver::openFile(writeCodeFile("script.py", numberedLines(200).toUtf8()));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const auto* driver = dynamic_cast<CodeDriver*>(opened->get());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->pageCount(), 3);
  EXPECT_EQ(driver->webDocument()->logicalPageCount, 3);
  EXPECT_TRUE(driver->text(2, 2).startsWith("value_161 = compute(161)\n"));
  EXPECT_TRUE(driver->text(2, 2).endsWith("value_200 = compute(200)"));
  // Eighty lines are joined by 79 newlines; the page text carries none after its last line.
  EXPECT_EQ(driver->text(1, 1).count(QLatin1Char('\n')), 79);
  EXPECT_EQ(driver->language(), "Python");
  EXPECT_EQ(driver->title(), "script.py");
  EXPECT_EQ(driver->docType(), "code");
  EXPECT_TRUE(driver->outlineSections().isEmpty());
  EXPECT_EQ(driver->sourceFileURL(), QUrl::fromLocalFile(TestEnvironment::home() + "/script.py"));

  const struct {
    int lines;
    int pages;
  } counts[] = {{0, 1}, {1, 1}, {80, 1}, {81, 2}, {160, 2}, {161, 3}};
  for (const auto& c : counts) EXPECT_EQ(driverFor(numberedLines(c.lines)).pageCount(), c.pages) << c.lines;
}

TEST(CodeDriverTest, LineEndsAreCountedTheWayEditorsCountThem) {
  // A line end closes a line and does not open another, so "a\n" is one line while "a\n\n" is two,
  // the second empty. A lone CR ends a line just as LF does.
  const struct {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r\rc", {"a", "b", "", "c"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeDriver::splitLines(QString::fromUtf8(c.text)), c.lines) << c.text;
  // Counting CR and LF separately would double the 200 lines and give five pages.
  EXPECT_EQ(driverFor(numberedLines(200, "\r\n")).pageCount(), 3) << "CR LF is one line end";
}

TEST(CodeDriverTest, PageShowsNumberedColouredLines) {
  const CodeDriver driver = driverFor("def f(x):\n    return \"<b>\" # done\n");
  const QString html = driver.webDocument()->html;
  EXPECT_TRUE(html.contains("id=\"L1\"") && html.contains("id=\"L2\"")) << "lines are addressable";
  EXPECT_FALSE(html.contains("id=\"L3\""));
  EXPECT_TRUE(html.contains("<span class=\"tw-k\">def</span>"));
  EXPECT_TRUE(html.contains("<span class=\"tw-c\"># done</span>"));
  EXPECT_TRUE(html.contains("&quot;&lt;b&gt;&quot;")) << "code text is escaped";
  EXPECT_FALSE(html.contains("\"<b>\""));
}

TEST(CodeDriverTest, RecallCandidatesSkipLinesNotWorthRecalling) {
  const QString text = QStringLiteral(
      "x = 1\n"                           // 1: too short
      "# a comment that is long\n"        // 2: comment
      "def load_settings(path):\n"        // 3
      "    with open(path) as handle:\n"  // 4
      "        return parse(handle)\n"    // 5
      "    })]);]]>;\n"                   // 6: punctuation only
      "// another long comment\n"         // 7: comment
      "  return parse(handle)  \n"        // 8: same answer as 5 after trimming
      "-- sql comment line\n"             // 9: comment
      "value = compute_total()\n");       // 10
  // The limit of 10 is above the number of usable lines on page 0, so every line that passes the
  // filters comes back, in file order.
  const auto candidates = driverFor(text).codeRecallCandidates(10, 0, 0);
  QList<int> numbers;
  for (const auto& candidate : candidates) numbers << candidate.lineNumber;
  EXPECT_EQ(numbers, (QList<int>{3, 4, 5, 10}));

  const CodeRecallCandidate& fourth = candidates[1];
  EXPECT_EQ(fourth.answer, "    with open(path) as handle:");
  EXPECT_EQ(fourth.promptLines, (QStringList{"x = 1", "# a comment that is long", "def load_settings(path):",
                                             "    " + CodeDriver::missingLineMarker(), "        return parse(handle)",
                                             "    })]);]]>;", "// another long comment"}));
  EXPECT_EQ(candidates.last().promptLines.size(), 4) << "the window is clipped at the end of the file";
  EXPECT_EQ(candidates.first().promptLines.size(), 6) << "and at its start";

  // Both lines are long enough to be answers, yet a file of two lines yields no candidates.
  EXPECT_TRUE(driverFor("first meaningful line\nsecond meaningful line").codeRecallCandidates(5, 0, 0).isEmpty());
}

TEST(CodeDriverTest, RecallCandidatesStayInRangeAndSpreadEvenly) {
  const CodeDriver driver = driverFor(numberedLines(200));
  // The picks are evenly spaced over the lines of the range. Page 0 has 80 lines, so a limit of 4
  // steps by 20; page 2 has 40, so a limit of 3 lands at offsets 0, 13 and 26. A limit of 0 still
  // gives one line, a last page beyond the end is clipped, and a range wholly beyond it gives
  // nothing.
  const struct {
    int limit;
    int first;
    int last;
    QList<int> lines;
  } cases[] = {
      {4, 0, 0, {1, 21, 41, 61}},
      {0, 1, 1, {81}},
      {3, 2, 9, {161, 174, 187}},
      {2, 2, 1, {81, 141}},  // a reversed range is read forwards
      {5, 7, 9, {}},
  };
  for (const auto& c : cases) {
    QList<int> lines;
    for (const auto& candidate : driver.codeRecallCandidates(c.limit, c.first, c.last)) lines << candidate.lineNumber;
    EXPECT_EQ(lines, c.lines) << c.limit << " " << c.first << ".." << c.last;
  }
}

TEST(CodeDriverTest, UnreadableFileIsAClearError) {
  const auto missing = CodeDriver::openFile(TestEnvironment::home() + "/nope.rs");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.contains("nope.rs"));

  // The byte 0xE9 followed by a quote is not valid UTF-8, but it is é in Latin-1, so the expected
  // text shows each byte read as one character.
  const auto latin1 = CodeDriver::openFile(writeCodeFile("legacy.c", QByteArray("char* s = \"caf\xe9\";\n")));
  ASSERT_TRUE(latin1);
  EXPECT_EQ((*latin1)->text(0, 0), QString::fromUtf8("char* s = \"café\";")) << "not UTF-8: every byte still shows";
}

}  // namespace

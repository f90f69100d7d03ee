/*
 * Checks how text taken from PDF pages is sorted into prose, headings and other blocks, and how
 * page furniture, footnote marks and line-end hyphens are removed. Running heads need several
 * pages, so the first test goes through ProseOfPages, which is given the whole list; the later
 * ones pass single strings to the block, prose and line functions. Expected values are exact
 * texts, so a change in how lines are joined shows up here as well as a change in classification.
 */
#include "documents/text/StudyText.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A manual's page as the PDF engine gives it: lines joined by line breaks, blocks by blank lines,
// the running head and the page number at the top.
QString manualPage(int number, const QString& head, const QString& body) {
  // Number and head share one block, parted from the body only by the blank line. The number
  // differs on each page, so unlike the head it never repeats.
  return QString::number(number) + "\n" + head + "\n\n" + body;
}

// Flattens blocks to strings, so that one comparison covers kind, text, order and count, and a
// failure prints readably. Every kind but prose and heading becomes "other: ", so these tests do
// not tell a table from code or a list of names.
QStringList kinds(const QList<StudyText::Block>& blocks) {
  QStringList result;
  for (const StudyText::Block& block : blocks) {
    result << (block.kind == StudyText::Block::Kind::prose     ? "prose: "
               : block.kind == StudyText::Block::Kind::heading ? "heading: "
                                                               : "other: ") +
                  block.text;
  }
  return result;
}

}  // namespace

TEST(StudyTextTest, RunningHeadsFoundOnNeighbouringPagesArePageFurniture) {
  // Each body is different, which leaves the heads as the only lines that repeat. The empty one at
  // index 3 is a placeholder for the page set after the loop.
  const QStringList bodies = {"Octave reads commands from the terminal until you tell it to exit.",
                              "You can also name a file of commands on the command line.",
                              "The history keeps the lines typed in earlier sessions.",
                              "",
                              "A diary records every command and its output in a file.",
                              "Startup files set the options a session begins with."};
  QStringList pages;
  for (int page = 0; page < 6; ++page) {
    // Heads alternate as on left and right pages of a book, so a head's nearest repeat is two
    // pages away, not on the next page.
    const QString head = page % 2 ? "Chapter 2: Getting Started" : "GNU Octave (version 7.3.0)";
    pages << manualPage(14 + page, head, bodies[page]);
  }
  // Keeps the number (14 + 3 = 17) and the odd page's head, so this page still belongs to the run.
  // Its body adds a heading and a word split as "ar-" and "guments".
  pages[3] = manualPage(17, "Chapter 2: Getting Started",
                        "2.1 Invoking Octave from the Command Line\n\nNormally, Octave is used interactively by "
                        "running the program without any ar-\nguments.");
  StudyText::ProseOfPages reader(pages);
  QStringList prose;
  for (int page = 0; page < reader.size(); ++page) prose << reader.at(page);
  // Asked out of order, a page reads the same.
  EXPECT_EQ(reader.at(3), prose[3]);
  ASSERT_EQ(prose.size(), 6);
  for (const QString& page : prose) {
    EXPECT_FALSE(page.contains("GNU Octave (version")) << page.toStdString();
    EXPECT_FALSE(page.contains("Chapter 2")) << page.toStdString();
    // front() needs a character to read, so an empty page must end the test here. A page number
    // left in place would come first and show as a digit.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_FALSE(page.front().isDigit()) << page.toStdString();
  }
  EXPECT_EQ(prose[3], "Normally, Octave is used interactively by running the program without any arguments.")
      << "the heading is no prose and the word broken at the line end is whole again";
  // A head on one page only is not running: without neighbours repeating it, it stays.
  EXPECT_TRUE(StudyText::runningLinesAt(0, 1, [&](int) { return pages[0]; }).isEmpty());
}

TEST(StudyTextTest, BlocksKeepHeadingsTablesCodeAndNameListsApartFromProse) {
  const QString page =
      "1 Vectors and assignment\n"
      "R operates on named data structures. The simplest such structure is the numeric vector,\n"
      "which is a single entity consisting of an ordered collection of numbers.\n\n"
      "Price Floor Area Rooms Age Cent.heat\n"
      "01 52.00 111.0 830 5 6.2 no\n"
      "02 54.75 128.0 710 5 7.5 no\n\n"
      "x = linspace (0, 2*pi, 100);\n"
      "y = sin (x);\n"
      "plot (x, y);\n\n"
      "John W. Eaton\nDavid Bateman\nSøren Hauberg\nRik Wehbring\n\n"
      "These secondary func-\ntions are described in the next section.2 The functions follow.\n\n"
      "8";
  // The heading is split from the paragraph although only a single line break parts them. Prose
  // lines are joined with spaces, while the other blocks keep their line breaks. The "2" after
  // "section." goes as a footnote mark, and the lone "8" at the end yields no block.
  EXPECT_EQ(kinds(StudyText::blocks(page)),
            QStringList({"heading: 1 Vectors and assignment",
                         "prose: R operates on named data structures. The simplest such structure is the numeric "
                         "vector, which is a single entity consisting of an ordered collection of numbers.",
                         "other: Price Floor Area Rooms Age Cent.heat\n01 52.00 111.0 830 5 6.2 no\n02 54.75 128.0 "
                         "710 5 7.5 no",
                         "other: x = linspace (0, 2*pi, 100);\ny = sin (x);\nplot (x, y);",
                         "other: John W. Eaton\nDavid Bateman\nSøren Hauberg\nRik Wehbring",
                         "prose: These secondary functions are described in the next section. The functions follow."}));
  // Six blocks have five gaps. The raw page also has five, but not the same ones: the heading
  // gains a gap and the dropped page number loses one.
  EXPECT_EQ(StudyText::cleaned(page).count("\n\n"), 5) << "a heading is a block of its own in the cleaned text";
  EXPECT_EQ(kinds(StudyText::blocks(StudyText::cleaned(page))), kinds(StudyText::blocks(page)))
      << "reading the cleaned text again gives the same blocks";
}

TEST(StudyTextTest, ADefinitionListsTermStaysOutOfItsDescription) {
  // Term and description are parted by one line break only, so a plain joining of lines would give
  // "filename Record the session" as a sentence.
  EXPECT_EQ(kinds(StudyText::blocks("filename\nRecord the session in the file named filename.\n\n"
                                    "--eval code\nEvaluate code and exit when finished.")),
            QStringList({"other: filename", "prose: Record the session in the file named filename.",
                         "other: --eval code", "prose: Evaluate code and exit when finished."}));
}

TEST(StudyTextTest, FootnoteMarksGoButIdentifiersWithDigitsStay) {
  // A digit glued to a word is ambiguous: "structures1" loses it, "atan2" and "log10" must not.
  EXPECT_EQ(StudyText::prose("Octave has many built-in structures1 and the atan2 and log10 functions."),
            "Octave has many built-in structures and the atan2 and log10 functions.");
  // "7.3 The" has the same shape as "section.2 The" in the block test above, a digit between a
  // full stop and a capitalised word, yet here the digit belongs to a version and stays.
  EXPECT_EQ(StudyText::prose("The result is shown in table³ below, as version 7.3 The manual says."),
            "The result is shown in table below, as version 7.3 The manual says.");
}

TEST(StudyTextTest, PageNumbersAndReferencesAreNeverTerms) {
  // The two answers are independent: "xii" and "3 of 40" are page numbers but not references, "p.
  // 4" and "Figure 2.1" the reverse. "mix" consists of Roman numeral letters and even reads as
  // 1009, but must count as a word.
  const struct {
    const char* text;
    bool pageNumber;
    bool reference;
  } rows[] = {{"14", true, true},       {"xii", true, false},
              {"Page 3", true, true},   {"2 / 21", true, true},
              {"3 of 40", true, false}, {"page 30", true, true},
              {"p. 4", false, true},    {"Figure 2.1", false, true},
              {"2.1", false, true},     {"Chapter 3", false, true},
              {"vector", false, false}, {"Debian 2.0", false, false},
              {"mix", false, false},    {"numerical experiments", false, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(StudyText::isPageNumberLine(row.text), row.pageNumber) << row.text;
    EXPECT_EQ(StudyText::isReferenceOrNumber(row.text), row.reference) << row.text;
  }
}

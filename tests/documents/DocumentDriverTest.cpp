/*
 * Pins down the text side of documents: page ranges, cleaned reading text, splitting blocks into
 * pages, stored outline entries and tab identity. The tests build their input in memory and need
 * no controller or server. Chunked pages are what a text driver serves by index, and a tab holds
 * that driver through a shared pointer, so page numbering and object identity matter to the code
 * above them.
 */
#include "documents/DocumentDriver.h"
#include "documents/DocumentTabState.h"
#include "documents/TextChunker.h"
#include "documents/WebTextDriver.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(DocumentDriverTest, TextOfARangeIsClampedAndSkipsBlankPages) {
  const WebTextDriver driver({.title = "t", .docType = "markdown", .pages = {"one", " \n", "three", "four"}});
  // Both ends are clamped to 0..3: -5..99 becomes 0..3, and 7..9 becomes 3..3, which gives "four".
  // A reversed range such as 2..1 gives nothing. Page 1 holds only whitespace, so 0..2 joins "one"
  // and "three" with a single blank line.
  const struct {
    int from;
    int to;
    const char* expected;
  } cases[] = {
      {0, 0, "one"},  {1, 1, ""}, {0, 2, "one\n\nthree"}, {-5, 99, "one\n\nthree\n\nfour"}, {3, 3, "four"},
      {7, 9, "four"}, {2, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver.text(c.from, c.to), c.expected) << c.from << ".." << c.to;
    EXPECT_EQ(driver.readableText(c.from, c.to), c.expected);
  }
  // With no pages there is no index to clamp to, so any range must give an empty text.
  const WebTextDriver empty({.title = "e", .docType = "txt"});
  EXPECT_EQ(empty.text(0, 10), "");
}

TEST(DocumentDriverTest, WebDriverKeepsOneContentWithItsPageCount) {
  const auto sections = QList<Section>{Section::make("Intro", 0, 1)};
  const WebTextDriver driver({.title = "Book",
                              .docType = "epub",
                              .pages = {"a", "b", "c"},
                              .sections = sections,
                              .html = "<p>a</p>",
                              .baseURL = QUrl::fromLocalFile("/tmp/book/"),
                              .sourceFile = QUrl::fromLocalFile("/tmp/book.epub")});
  const auto first = driver.webDocument();
  ASSERT_TRUE(first);
  // The count comes from the three text pages, although the HTML is one piece.
  EXPECT_EQ(first->logicalPageCount, 3);
  EXPECT_EQ(driver.pageCount(), 3);
  EXPECT_EQ(first->html, "<p>a</p>");
  EXPECT_EQ(driver.webDocument()->id, first->id) << "the view reloads only when the id changes";
  EXPECT_EQ(driver.outlineSections(), sections);
  EXPECT_EQ(driver.pdfDocument(), nullptr);
  EXPECT_EQ(driver.docType(), "epub");
}

// A single line break becomes a space and a blank line stays a paragraph break, with CRLF treated
// alike. A hyphen at a line end between word parts vanishes together with the break and the next
// line's indent, so "well-\n  known" gives "wellknown"; a dash standing alone is kept.
TEST(DocumentDriverTest, ReadableTextJoinsHyphensAndSoftBreaks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"exam-\nple text", "example text"},
      {"well-\n  known", "wellknown"},
      {"ends with -\n- a list", "ends with - - a list"},
      {"first line\nsecond line\n\nnext   paragraph\t\there", "first line second line\n\nnext paragraph here"},
      {"a\r\nb\r\n\r\nc", "a b\n\nc"},
      {"\n\n  lone  \n\n\n", "lone"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentDriver::cleanReadableText(QString::fromUtf8(c.in)), c.out) << c.in;
  }
}

TEST(DocumentDriverTest, ChunksHoldRoughlyEqualTextAtBlockBoundaries) {
  QStringList blocks;
  for (int i = 0; i < 30; ++i) blocks << QString(450, QChar('a' + i % 26));
  // Two blocks and their separator take 450 + 2 + 450 = 902 characters; a third would make 1354.
  // So 30 blocks give 15 pages, and the last block is on page 14, counting from 0.
  const TextChunks chunks = chunkTextBlocks(blocks, 1000);
  ASSERT_EQ(chunks.blockPages.size(), 30);
  EXPECT_EQ(chunks.pages.size(), 15) << "two 450-character blocks fit a 1000-character page";
  for (const QString& page : chunks.pages) EXPECT_LE(page.size(), 1000);
  EXPECT_EQ(chunks.blockPages.first(), 0);
  EXPECT_EQ(chunks.blockPages.last(), 14);
  EXPECT_TRUE(std::is_sorted(chunks.blockPages.begin(), chunks.blockPages.end()));
  EXPECT_EQ(chunks.pages.join("\n\n"), blocks.join("\n\n")) << "no text is lost or reordered";

  // A block longer than a page is cut at spaces, and nothing is dropped.
  QString longBlock;
  // The 500 words come to 3889 characters once trimmed, so at least four pages of 1000 are needed.
  for (int i = 0; i < 500; ++i) longBlock += QStringLiteral("word%1 ").arg(i);
  const TextChunks cut = chunkTextBlocks({"Heading", longBlock.trimmed(), "Tail"}, 1000);
  EXPECT_GT(cut.pages.size(), 3);
  for (const QString& page : cut.pages) EXPECT_LE(page.size(), 1000);
  // 1 heading + 500 words + 1 tail = 502. A cut inside a word would raise the count, and a lost
  // word would lower it.
  EXPECT_EQ(cut.pages.join(" ").split(QRegularExpression("\\s+")).size(), 502);
  // blockPages gives the page on which each block starts, so the long block has one entry although
  // it covers several pages.
  EXPECT_EQ(cut.blockPages, (QList<int>{0, 1, static_cast<int>(cut.pages.size()) - 1}))
      << "the long block does not fit after the heading, so it starts the next page";

  // A block with no break to cut at (text without spaces) is cut between characters, never
  // inside one written as two UTF-16 units.
  const QString unbroken = QString(99, QChar('x')) + QStringLiteral("\U0001F600") + QString(200, QChar('y'));
  const TextChunks hard = chunkTextBlocks({unbroken}, 100);
  // Joined with nothing between, because a cut inside unbroken text must not add a separator.
  EXPECT_EQ(hard.pages.join(QString()), unbroken);
  for (const QString& page : hard.pages) {
    EXPECT_FALSE(page.front().isLowSurrogate() || page.back().isHighSurrogate()) << page.toStdString();
  }

  const TextChunks none = chunkTextBlocks({"", "  "});
  EXPECT_EQ(none.pages, QStringList{QString()}) << "an empty document still has one page";
  // Blank blocks still get an entry each, so the list stays parallel to the input.
  EXPECT_EQ(none.blockPages, (QList<int>{0, 0}));
}

TEST(DocumentDriverTest, SectionJsonRoundTripsAndRejectsBadEntries) {
  const Section section = Section::make("2.1 Methods", 12, 2);
  const auto back = Section::fromJson(section.toJson());
  ASSERT_TRUE(back);
  // sameEntry() compares without the id, which is made anew when an entry is read back.
  EXPECT_TRUE(back->sameEntry(section));
  EXPECT_NE(back->id, section.id) << "ids are not stored";
  // Each entry has one defect: no title, a negative page, level 0, a fractional page, or a page
  // given as a string. Numbers are rejected, not rounded or converted.
  for (const char* bad : {R"({"pageIndex":1,"level":1})", R"({"title":"x","pageIndex":-1,"level":1})",
                          R"({"title":"x","pageIndex":1,"level":0})", R"({"title":"x","pageIndex":1.5,"level":1})",
                          R"({"title":"x","pageIndex":"1","level":1})"}) {
    EXPECT_EQ(Section::fromJson(QJsonDocument::fromJson(bad).object()), std::nullopt) << bad;
  }
}

TEST(DocumentDriverTest, TabsShareTheirDriverObjectAndHaveTheirOwnIds) {
  const auto driver = std::make_shared<WebTextDriver>(WebTextDriver::Contents{.title = "t", .docType = "txt"});
  DocumentTabState first;
  first.driver = driver;
  // Copying a tab state keeps its id and shares the driver, whereas a newly built state gets an id
  // of its own.
  const DocumentTabState copy = first;
  const DocumentTabState second;
  EXPECT_EQ(copy.driver.get(), driver.get()) << "views tell documents apart by driver identity";
  EXPECT_EQ(copy.id, first.id);
  EXPECT_NE(second.id, first.id);
  EXPECT_FALSE(second.cachedSearchIndex.has_value());
}

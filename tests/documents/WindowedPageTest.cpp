#include "documents/CSVDriver.h"
#include "documents/InPageFind.h"
#include "documents/PlainTextDriver.h"
#include "documents/ReaderPage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Pages given as the texts the page finds in, one block a page.
class TextBlocks : public WebPageBlocks {
 public:
  explicit TextBlocks(QList<QStringList> pages) : pages_(std::move(pages)) {}
  int blockCount() const override { return int(pages_.size()); }
  int firstPage(int block) const override { return block; }
  QByteArray blockHTML(int) const override { return {}; }
  QStringList findTexts(int page) const override { return pages_.value(page); }

 private:
  QList<QStringList> pages_;
};

QByteArray longText() {
  QByteArray text;
  for (int i = 0; i < 2000; ++i) {
    text += "Paragraph " + QByteArray::number(i) + " runs on, line after line, so that the text grows long.\n";
    text += "Its second line ends it.\n\n";
  }
  return text;
}

QByteArray longSheet() {
  QByteArray sheet = "id,name,note\n";
  for (int i = 1; i < 5000; ++i) sheet += QByteArray::number(i) + ",row " + QByteArray::number(i) + ",\"a, b\"\n";
  return sheet;
}

// A long text or table loads as its first block and a spacer for each other block; the blocks
// hold every page once, in order, one element a page, and together make the whole page.
TEST(WindowedPageTest, ALongDocumentLoadsItsFirstBlockAndASpacerForEveryOther) {
  const PlainTextDriver text(longText(), "long", {}, std::nullopt);
  const CSVDriver sheet(longSheet(), "sheet", {}, std::nullopt);
  for (const StreamedPageDriver* driver :
       {static_cast<const StreamedPageDriver*>(&text), static_cast<const StreamedPageDriver*>(&sheet)}) {
    const std::optional<WebDocumentContent> content = driver->webDocument();
    ASSERT_TRUE(content && content->blocks && content->stream) << driver->docType().toStdString();
    EXPECT_EQ(content->paging, WebDocumentContent::Paging::marked) << "the page says where it is itself";
    const WebPageBlocks& blocks = *content->blocks;
    ASSERT_GT(blocks.blockCount(), 2) << driver->docType().toStdString();
    EXPECT_EQ(blocks.pageCount(), driver->pageCount());
    QByteArray loaded;
    for (int i = 0; i < content->stream->pieceCount(); ++i) {
      const QByteArray piece = content->stream->piece(i);
      EXPECT_EQ(piece.size(), content->stream->pieceSize(i));
      loaded += piece;
    }
    EXPECT_TRUE(loaded.startsWith(ReaderPage::pageStart().toUtf8()));
    EXPECT_TRUE(loaded.contains(blocks.blockHTML(0)));
    EXPECT_EQ(loaded.count("class=\"tw-spacer\""), blocks.blockCount() - 1);
    QByteArray whole = ReaderPage::pageStart().toUtf8();
    for (int block = 0; block < blocks.blockCount(); ++block) {
      const int first = blocks.firstPage(block);
      const int end = blocks.firstPage(block + 1);
      ASSERT_LT(first, end) << block;
      EXPECT_EQ(blocks.blockOfPage(first), block);
      EXPECT_EQ(blocks.blockOfPage(end - 1), block);
      const QByteArray html = blocks.blockHTML(block);
      static const QRegularExpression pageMark(QStringLiteral("data-tw-page=\"(\\d+)\" data-tw-block=\"(\\d+)\""));
      QList<int> pages;
      for (auto it = pageMark.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        pages << match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), block);
      }
      QList<int> expected;
      for (int page = first; page < end; ++page) expected << page;
      EXPECT_EQ(pages, expected) << "block " << block;
      if (block > 0) {
        EXPECT_TRUE(loaded.contains("data-tw-block=\"" + QByteArray::number(block) + "\" data-tw-first=\"" +
                                    QByteArray::number(first) + "\" data-tw-count=\"" +
                                    QByteArray::number(end - first) + '"'))
            << "the spacer of block " << block;
        EXPECT_FALSE(loaded.contains(html)) << "block " << block << " is not loaded";
      }
    }
    EXPECT_LT(loaded.size() - ReaderPage::pageStart().toUtf8().size(), driver->pageHTML().size() / 3);
  }
}

TEST(WindowedPageTest, FindCountsThePagesMatchesAsThePageMarksThem) {
  const TextBlocks pages({{"A sharp cat sat.", "Sharp\n  Cat again; sharp", "cat at the start"},
                          {"no match here"},
                          {QString::fromUtf8("Caf\xc3\xa9 and CAFE and cafe\xcc\x81"), "category, cat"}});
  const struct {
    const char* query;
    bool phrase;
    std::vector<std::pair<int, int>> pages;
  } cases[] = {
      // Any run of white space matches a space of the query; a phrase never runs from one
      // element into the next ("sharp" ends one, "cat" starts the next).
      {"sharp cat", true, {{0, 2}}},
      {"  SHARP   CAT ", true, {{0, 2}}},
      // No phrase anywhere: every term of two characters or more, the longer first, so that
      // "category" counts once.
      {"cat category x", false, {{0, 3}, {2, 2}}},
      {"caf\xc3\xa9", true, {{2, 3}}},
      {"dog", false, {}},
      {"   ", true, {}},
  };
  for (const auto& c : cases) {
    const InPageFind::Result result = InPageFind::find(pages, QString::fromUtf8(c.query));
    EXPECT_EQ(result.phrase, c.phrase) << c.query;
    EXPECT_EQ(result.pages, c.pages) << c.query;
    int total = 0;
    for (const auto& page : c.pages) total += page.second;
    EXPECT_EQ(result.total, total) << c.query;
    EXPECT_EQ(result.contextMatch, -1) << c.query;
  }
  // The match shown for a context is the first in the element sharing most of its words; for a
  // page, the first on the nearest page that has any.
  const InPageFind::Result cat = InPageFind::find(pages, "cat", "the start of it");
  EXPECT_EQ(cat.total, 5);
  EXPECT_EQ(cat.contextMatch, 2) << "the third element, \"cat at the start\"";
  EXPECT_EQ(cat.firstMatchNear(0), 0);
  EXPECT_EQ(cat.firstMatchNear(1), 0) << "pages 0 and 2 are as near; the earlier wins";
  EXPECT_EQ(cat.firstMatchNear(5), 3);
}

// A table's cells are apart: a phrase is found inside one cell, never across two.
TEST(WindowedPageTest, FindInATableKeepsToItsCells) {
  const CSVDriver sheet("region,total\nnorth east,12\nsouth,north 12\n", "t", {}, std::nullopt);
  const InPageFind::Result phrase = InPageFind::find(*sheet.webDocument()->blocks, "north 12");
  EXPECT_TRUE(phrase.phrase);
  EXPECT_EQ(phrase.total, 1);
  const InPageFind::Result terms = InPageFind::find(*sheet.webDocument()->blocks, "east 12");
  EXPECT_FALSE(terms.phrase);
  EXPECT_EQ(terms.total, 3) << "east and both 12s, nothing across \"east,12\"";
}

}  // namespace

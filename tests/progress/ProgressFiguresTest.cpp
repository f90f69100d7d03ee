/*
 * Checks the calculations behind the progress views as pure functions: reading figures, the
 * heatmap of time per page, and the search over comment threads. Most tests are tables of inputs
 * and expected results, with rows chosen at rounding limits, empty input and damaged values. The
 * heatmap tests share one geometry, cells of 12 px at a distance of 14 px, between the layout, the
 * hit test and the painting. The thread search builds on its tokens: a thread's text and the query
 * are split the same way and then compared word by word.
 */
#include "progress/ProgressFigures.h"
#include "progress/ThreadSearch.h"
#include "support/TextPagesDriver.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace ProgressFiguresTests {

// One page read, so the total time equals the average and the figures agree with each other.
ProgressStats statsWithAverage(double avgTime) {
  ProgressStats stats;
  stats.pagesRead = 1;
  stats.avgTime = avgTime;
  stats.totalTime = avgTime;
  return stats;
}

// Seconds are rounded before they are split into minutes. 119.6 becomes 120 and then "2m 0s";
// taking the minutes first would leave 1 minute and 60 seconds. A huge value stops at the largest
// 64-bit number of minutes.
TEST(ProgressFiguresTest, DurationsReadInWholeSecondsThenMinutesNeverSixtySeconds) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0s"},
               {42.4, "42s"},
               {59.4, "59s"},
               {59.6, "1m 0s"},
               {60, "1m 0s"},
               {185, "3m 5s"},
               {119.6, "2m 0s"},
               {179.5, "3m 0s"},
               {299.7, "5m 0s"},
               {3725, "62m 5s"},
               {1e300, "9223372036854775807m 0s"}};
  for (const auto& row : cases) EXPECT_EQ(ProgressFigures::durationText(row.seconds), row.text) << row.seconds;
}

// The speed is 60 / average seconds × 250, so 30 s a page gives 500 and 40 s gives 375. An average
// of 0 or missing stats give 0 instead of a division by zero.
TEST(ProgressFiguresTest, SpeedAssumesTwoHundredFiftyWordsAPage) {
  EXPECT_EQ(ProgressFigures::wordsPerMinute(statsWithAverage(30)), 500);
  EXPECT_EQ(ProgressFigures::wordsPerMinute(statsWithAverage(40)), 375);
  // 60 / 48 × 250 = 312.5: halves go away from zero.
  EXPECT_EQ(ProgressFigures::wordsPerMinute(statsWithAverage(48)), 313);
  EXPECT_EQ(ProgressFigures::wordsPerMinute(statsWithAverage(0)), 0);
  EXPECT_EQ(ProgressFigures::wordsPerMinute(std::nullopt), 0);
  EXPECT_EQ(ProgressFigures::wordsPerMinute(statsWithAverage(1e-300)), std::numeric_limits<int>::max())
      << "damaged timings hold at the end of the range";
}

// The percentage is rounded and not capped: 150 of 120 pages is 125, and 1 of 8 is 12.5, which
// becomes 13. A document of 0 pages gives 0 percent.
TEST(ProgressFiguresTest, MorePagesReadThanTheDocumentHasGoPastOneHundredPercentAndLeaveNoneRemaining) {
  EXPECT_EQ(ProgressFigures::readPercent(150, 120), 125);
  EXPECT_EQ(ProgressFigures::pagesRemaining(150, 120), 0);
  EXPECT_EQ(ProgressFigures::readPercent(1, 3), 33);
  EXPECT_EQ(ProgressFigures::readPercent(1, 8), 13);
  EXPECT_EQ(ProgressFigures::readPercent(4, 0), 0);
  EXPECT_EQ(ProgressFigures::pagesRemaining(0, 120), 120);
}

TEST(ProgressFiguresTest, WebShownDocumentsAreReadInChunks) {
  // Returning any web content, even a default one, is what makes a document count as web-shown. A
  // null driver falls back to pages.
  class WebDriver : public TextPagesDriver {
   public:
    using TextPagesDriver::TextPagesDriver;
    std::optional<WebDocumentContent> webDocument() const override { return WebDocumentContent{}; }
  };
  const TextPagesDriver paged({"a"}, "Paged");
  const WebDriver web({"a"}, "Web", "epub");
  EXPECT_EQ(ProgressFigures::Units::forDriver(nullptr), ProgressFigures::Units::pages());
  EXPECT_EQ(ProgressFigures::Units::forDriver(&paged).readLabel, "Pages Read");
  const ProgressFigures::Units chunks = ProgressFigures::Units::forDriver(&web);
  EXPECT_EQ(chunks.readLabel, "Chunks Read");
  EXPECT_EQ(chunks.singular, "chunk");
  EXPECT_EQ(chunks.plural, "chunks");
  EXPECT_EQ(chunks.prefix, "c.");
}

// The first number in the label is taken, so "/120" gives 120. A label without digits gives 1,
// while a written 0 is kept as 0.
TEST(ProgressFiguresTest, TheCurrentPageIsTheNumberBeforeTheSlash) {
  const struct {
    const char* label;
    int page;
  } cases[] = {{"7/120", 7}, {"", 1}, {"abc", 1}, {"p.--", 1}, {"/120", 120}, {"p. 12 / 40", 12}, {"0/9", 0}};
  for (const auto& row : cases) EXPECT_EQ(ProgressFigures::currentPageFromLabel(row.label), row.page) << row.label;
}

// The last column needs no gap after it, so the count is (width + 2) / 14 rounded down: 224 / 14 =
// 16 at 222 px, and one pixel less gives 15. Heights leave out the last gap in the same way: 7 ×
// 14 − 2 = 96. There is always at least one column, even for a negative width.
TEST(HeatmapGridTest, ColumnsFollowTheWidthAndRowsTheirCount) {
  EXPECT_EQ(HeatmapGrid::columnsForWidth(222), 16);
  EXPECT_EQ(HeatmapGrid::columnsForWidth(221), 15);
  EXPECT_EQ(HeatmapGrid::columnsForWidth(0), 1);
  EXPECT_EQ(HeatmapGrid::columnsForWidth(-50), 1);
  EXPECT_EQ(HeatmapGrid::rowsFor(100, 16), 7);
  EXPECT_EQ(HeatmapGrid::heightFor(HeatmapGrid::rowsFor(100, 16)), 96);
  EXPECT_EQ(HeatmapGrid::rowsFor(0, 16), 0);
  EXPECT_EQ(HeatmapGrid::heightFor(0), 0);
  // 150 px: ten columns, so 100 pages need ten rows, not the seven a 16-column frame would allow.
  EXPECT_EQ(HeatmapGrid::heightFor(HeatmapGrid::rowsFor(100, HeatmapGrid::columnsForWidth(150))), 138);
}

// The smallest maxTime is 0.0001 and not 0, because times are divided by it to choose a colour.
// Columns are at least 1 for a similar reason, as pages are divided among them.
TEST(HeatmapGridTest, FieldsAreNormalisedAsTheCanvasKeepsThem) {
  HeatmapGrid::Fields fields;
  fields.totalPages = -3;
  fields.currentPage = 0;
  fields.maxTime = 0;
  fields.columns = -2;
  const HeatmapGrid::Fields normal = fields.normalized();
  EXPECT_EQ(normal.totalPages, 0);
  EXPECT_EQ(normal.currentPage, 1);
  EXPECT_EQ(normal.maxTime, 0.0001);
  EXPECT_EQ(normal.columns, 1);
  EXPECT_EQ(HeatmapGrid::maxTime(std::nullopt), 0.0001);
  ProgressStats stats;
  stats.slowest = {4, 90};
  EXPECT_EQ(HeatmapGrid::maxTime(stats), 90);
}

// The hue falls from 120 (green) to 0 (red) as the time nears the slowest. Half of it, 45 of 90,
// gives hue 60 with a brightness of 0.425, while the slowest page has 0.5.
TEST(HeatmapGridTest, TimesShadeFromGreenToRedAndClampAtTheSlowest) {
  const QColor red = QColor::fromHsvF(0, 0.6f, 0.5f);
  EXPECT_EQ(HeatmapGrid::cellColor(90, 90).rgb(), red.rgb()) << "the slowest page is exactly red";
  EXPECT_EQ(HeatmapGrid::cellColor(500, 90).rgb(), red.rgb()) << "a time over maxTime is full red";
  EXPECT_EQ(HeatmapGrid::cellColor(45, 90), QColor::fromHsvF(60.0f / 360, 0.6f, 0.425f));
  EXPECT_EQ(HeatmapGrid::cellColor(0.0001, 1e9).hue(), 120);
}

// The page is row × columns + column + 1, with row and column found from steps of 14 px. At (14,
// 14) with 4 columns both are 1, so the page is 4 + 1 + 1 = 6. Zero columns or pages find nothing.
TEST(HeatmapGridTest, HitTestFindsCellsButNotGapsOrPagesPastTheEnd) {
  const struct {
    QPointF point;
    int columns;
    int pages;
    std::optional<int> page;
  } cases[] = {
      {{0, 0}, 4, 10, 1},
      {{12, 12}, 4, 10, 1},                // an offset of exactly 12 is inside
      {{12.5, 3}, 4, 10, std::nullopt},    // the gap
      {{3, 12.5}, 4, 10, std::nullopt},
      {{14, 14}, 4, 10, 6},
      {{4 * 14 + 1, 1}, 4, 10, std::nullopt},  // right of the last column
      {{2 * 14 + 1, 2 * 14 + 1}, 4, 10, std::nullopt},  // below the last page (11)
      {{14 + 1, 2 * 14 + 1}, 4, 10, 10},
      {{-1, 1}, 4, 10, std::nullopt},
      {{1, -1}, 4, 10, std::nullopt},
      {{1, 1}, 4, 0, std::nullopt},
      {{1, 1}, 0, 10, std::nullopt},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(HeatmapGrid::pageAt(row.point, row.columns, row.pages), row.page)
        << row.point.x() << "," << row.point.y() << " in " << row.columns << " columns of " << row.pages;
  }
}

TEST(HeatmapGridTest, PaintFillsTimedCellsByTimeOthersInTheEmptyColourAndOutlinesTheCurrentPage) {
  HeatmapGrid::Fields fields;
  fields.totalPages = 5;
  fields.columns = 3;
  fields.currentPage = 2;
  // Page 2 has no timing, page 3 a negative one and page 4 zero; all three must be drawn in the
  // empty colour.
  fields.pageTimings = {{1, 10}, {3, -4}, {4, 0}, {5, 20}};
  fields.maxTime = 20;
  QImage image(3 * 14, 2 * 14, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const QColor empty(1, 2, 3);
  HeatmapGrid::paint(painter, fields, empty);
  painter.end();
  // Samples 6 px into a cell, away from the outline. With 3 columns, page 5 is in column 1 of row
  // 1, so its sample is at (20, 20).
  const auto centre = [&image](int page) {
    return image.pixelColor(((page - 1) % 3) * 14 + 6, ((page - 1) / 3) * 14 + 6);
  };
  EXPECT_EQ(centre(1).rgb(), HeatmapGrid::cellColor(10, 20).rgb());
  EXPECT_EQ(centre(2), empty);
  EXPECT_EQ(centre(3), empty) << "a negative time is unread";
  EXPECT_EQ(centre(4), empty) << "0 s is unread";
  EXPECT_EQ(centre(5).rgb(), HeatmapGrid::cellColor(20, 20).rgb());
  EXPECT_EQ(image.pixelColor(14 + 6, 0), QColor(0xf5, 0xa6, 0x23)) << "the current page's outline";
  EXPECT_EQ(image.pixelColor(6, 0).rgb(), HeatmapGrid::cellColor(10, 20).rgb()) << "no outline elsewhere";
  EXPECT_EQ(image.pixelColor(13, 6).alpha(), 0) << "gaps stay transparent";
  EXPECT_EQ(image.pixelColor(2 * 14 + 6, 14 + 6).alpha(), 0) << "nothing past the last page";
}

// Folding removes accents and turns "ß" into "ss". The apostrophe splits "CV's" into "cv" and "s",
// and a text of punctuation alone gives no tokens.
TEST(ThreadSearchTest, TokensAreFoldedLowerCasedAndSplitAtEverythingButLettersAndNumbers) {
  EXPECT_EQ(ThreadSearch::searchTokens("Résumé, the CV's 2nd-draft!"),
            QStringList({"resume", "the", "cv", "s", "2nd", "draft"}));
  EXPECT_EQ(ThreadSearch::searchTokens("?!… —"), QStringList());
  EXPECT_EQ(ThreadSearch::searchTokens("Straße 名前"), QStringList({"strasse", "名前"}));
}

// A match may go in either direction: "Comm" begins "comments", and the thread's word "comment"
// begins "commentary". One query word without a match rejects the thread, as in "chapter zebra". A
// query that leaves no tokens, such as "?!.", rejects nothing.
TEST(ThreadSearchTest, EveryQueryWordMustPrefixAThreadWordEitherWay) {
  const QString text =
      ThreadSearch::threadText({QString(), QString(), 0, "A Résumé of the chapter", {}, {}},
                               {{{}, {}, {}, "Two comments here", {}, {}, {}}, {{}, {}, {}, "a comment", {}, {}, {}}});
  EXPECT_EQ(text, "A Résumé of the chapter Two comments here a comment");
  const struct {
    const char* query;
    bool matches;
  } cases[] = {
      {"Comm", true},
      {"resume", true},
      {"commentary", true},
      {"chapter comments", true},
      {"comments zebra", false},
      {"chapter zebra", false},
      {"tarnwick", true},
      {"?!.", true},
      {"Tarnwick résumé", true},
      {"", true},
      {"zebra", false},
  };
  for (const auto& row : cases) EXPECT_EQ(ThreadSearch::threadMatchesSearch(text, row.query), row.matches) << row.query;
}

TEST(ThreadSearchTest, TheShownListDependsOnTheQueryAndTheSwitch) {
  const auto made = [](const char* id, int minute, const char* quote, bool archived = false) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(minute * 60);
    return PassageThread{id, "doc", 0, quote, at, archived ? std::optional<QDateTime>(at) : std::nullopt};
  };
  const QList<PassageThread> active = {made("a1", 1, "alpha"), made("a2", 2, "beta words")};
  const QList<PassageThread> archived = {made("x2", 4, "archived alpha", true), made("x1", 3, "gamma", true)};
  // The archived threads are passed as a function, so they need to be read only when wanted. The
  // counter shows that an empty query with the switch off does not read them at all.
  int archivedReads = 0;
  const auto readArchived = [&] {
    ++archivedReads;
    return archived;
  };
  // Thread x1 quotes "gamma" and has "beta" only in its comment, so finding it by "beta" shows
  // that comments are searched too.
  const auto comments = [](const PassageThread& thread) {
    return thread.id == "x1" ? QList<PassageThreadComment>{{"c", "x1", "user", "about beta", {}, {}, {}}}
                             : QList<PassageThreadComment>{};
  };
  const auto ids = [](const QList<PassageThread>& threads) {
    QStringList list;
    for (const PassageThread& thread : threads) list << thread.id;
    return list;
  };
  // Without a query, the switch chooses between active and archived threads, and blanks count as
  // no query. With a query the switch makes no difference: matches from both lists are shown,
  // active ones first, and each group has its newest thread at the top.
  const struct {
    const char* query;
    bool showArchived;
    QStringList expected;
    int reads;
  } cases[] = {
      {"", false, {"a2", "a1"}, 0},    {" \n", false, {"a2", "a1"}, 0},
      {"", true, {"x2", "x1"}, 1},     {"alpha", false, {"a1", "x2"}, 1},
      {"beta", true, {"a2", "x1"}, 1}, {"tarnwick", false, {"a2", "a1", "x2", "x1"}, 1},
      {"zebra", false, {}, 1},
  };
  for (const auto& c : cases) {
    archivedReads = 0;
    EXPECT_EQ(ids(ThreadSearch::shownThreads(active, readArchived, c.query, c.showArchived, comments)), c.expected)
        << c.query;
    EXPECT_EQ(archivedReads, c.reads) << c.query;
  }
}

// The preview is cut after 90 visible characters, not code units. An "e" with a combining accent
// counts as one, so 89 x and that letter fit, although they take 91 code units.
TEST(ThreadSearchTest, CardAndEmptyTexts) {
  EXPECT_EQ(ThreadSearch::quotePreview(QString(90, 'x')), QString(90, 'x'));
  EXPECT_EQ(ThreadSearch::quotePreview(QString(91, 'x')), QString(90, 'x') + "…");
  EXPECT_EQ(ThreadSearch::quotePreview(QString(90, 'x') + "e\u0301"), QString(90, 'x') + "…")
      << "characters as a reader counts them";
  EXPECT_EQ(ThreadSearch::quotePreview(QString(89, 'x') + "e\u0301"), QString(89, 'x') + "e\u0301");
  EXPECT_EQ(ThreadSearch::commentCountText(0), "0 comments");
  EXPECT_EQ(ThreadSearch::commentCountText(1), "1 comment");
  EXPECT_EQ(ThreadSearch::commentCountText(2), "2 comments");
  // The query is trimmed before it is shown. If nothing is left of it, the text depends on the
  // switch for archived threads instead.
  EXPECT_EQ(ThreadSearch::emptyListText("  a b ", true), "No comments match “a b”.");
  EXPECT_EQ(ThreadSearch::emptyListText(" ", true), "No archived threads.");
  EXPECT_EQ(ThreadSearch::emptyListText("", false), "No threads yet. Select text or use :comment to start one.");
}

}  // namespace ProgressFiguresTests

/*
 * Checks two reports made from snapshots of a reading session: where the reader stands now, and
 * what was read since an earlier snapshot. Each test fills an AgentReadingCheckpoint, passes it to
 * make(), and compares either fields of the report or its finished JSON text. The second report
 * also takes a baseline, which may be absent, belong to another document, or hold a history that
 * has since lost its oldest entries.
 */
#include "assistant/AgentReadingReports.h"

#include <gtest/gtest.h>

namespace {

// A fixed moment in UTC with milliseconds, so that the expected JSON can be compared character by
// character.
const QDateTime callTime = QDateTime::fromString("2024-05-01T09:30:12.345Z", Qt::ISODateWithMs);

// Fills in only identity and position; timings, visits and history stay empty until a test sets
// what it is about.
AgentReadingCheckpoint checkpoint(QDateTime at = callTime) {
  AgentReadingCheckpoint point;
  point.capturedAt = at;
  point.documentId = "doc-cells";
  point.documentTitle = "Cells";
  point.source = "/home/reader/cells.pdf";
  point.currentPage = 1;
  point.totalPages = 3;
  return point;
}

// Both ends are included; a first page above the last gives an empty list.
QList<int> pages(int first, int last) {
  QList<int> list;
  for (int page = first; page <= last; ++page) list << page;
  return list;
}

// Takes the whole way from checkpoint through report and JSON bytes to text, so key order,
// rounding and escaping are covered together.
QString progressText(const AgentReadingCheckpoint& point) {
  return agentReadingReportText(AgentReadingProgressReport::make(point).toJson());
}

QString sinceText(const AgentReadingCheckpoint& now, const std::optional<AgentReadingCheckpoint>& baseline) {
  return agentReadingReportText(AgentPagesSinceLastCallReport::make(now, baseline).toJson());
}

TEST(AgentReadingReportsTest, TheProgressReportIsWrittenWithSortedKeysAndEscapedSlashes) {
  AgentReadingCheckpoint point = checkpoint();
  // Seconds are rounded for output: 0.4 becomes 0 and 2.6 becomes 3. The page read longer is
  // listed first.
  point.pageTimings = {{1, 0.4}, {2, 2.6}};
  // Page 2 has a count of zero and is therefore missing from revisitedPages.
  point.pageRevisits = {{2, 0}, {4, 3}};
  point.pagesVisited = {3, 1, 2};
  // Of 25 entries the newest 20 are reported, which leaves 6 to 25.
  point.recentPageHistory = pages(1, 25);
  EXPECT_EQ(progressText(point),
            R"({"currentPage":1,"documentId":"doc-cells","documentTitle":"Cells","pagesVisited":[1,2,3],)"
            R"("pagesVisitedCount":3,"percentComplete":33.3,)"
            R"("recentPages":[6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25],"revisitedPages":{"4":3},)"
            R"("sessionReadingSeconds":3,"source":"\/home\/reader\/cells.pdf",)"
            R"("topPagesByTime":[{"page":2,"seconds":3},{"page":1,"seconds":0}],"totalPages":3})");
}

TEST(AgentReadingReportsTest, ThePositionIsAPercentWithOneDecimal) {
  // The pair 1 of 0 stands for a document whose length is not known: the answer is 0, not a
  // division by zero.
  const struct {
    qint64 current, total;
    double percent;
  } cases[] = {{1, 3, 33.3}, {2, 3, 66.7}, {3, 3, 100}, {0, 3, 0}, {1, 0, 0}, {1, 8, 12.5}};
  for (const auto& c : cases) {
    AgentReadingCheckpoint point = checkpoint();
    point.currentPage = c.current;
    point.totalPages = c.total;
    EXPECT_EQ(AgentReadingProgressReport::make(point).percentComplete, c.percent) << c.current << "/" << c.total;
  }
  // A whole percentage is written without a decimal place, as 100 and not 100.0.
  AgentReadingCheckpoint whole = checkpoint();
  whole.currentPage = 3;
  EXPECT_TRUE(progressText(whole).contains(R"("percentComplete":100,)"));
}

TEST(AgentReadingReportsTest, TheTopPagesAreTheEightReadLongestAndNoneUnread) {
  AgentReadingCheckpoint point = checkpoint();
  // Page n gets 10n seconds, so the eight longest run from page 10 with 100 down to page 3 with
  // 30. The session total is 550 because it also counts pages 1 and 2, which the list leaves out.
  for (int page = 1; page <= 10; ++page) point.pageTimings.insert(page, page * 10.0);
  point.pageTimings.insert(11, 0);
  const AgentReadingProgressReport report = AgentReadingProgressReport::make(point);
  ASSERT_EQ(report.topPagesByTime.size(), 8);
  EXPECT_EQ(report.topPagesByTime.first(), (AgentReadingPageTime{10, 100}));
  EXPECT_EQ(report.topPagesByTime.last(), (AgentReadingPageTime{3, 30}));
  EXPECT_EQ(report.sessionReadingSeconds, 550);
}

TEST(AgentReadingReportsTest, TheFirstCallReportsTheRecentHistoryWithoutABaseline) {
  AgentReadingCheckpoint point = checkpoint();
  // With no baseline any time above zero counts as new: page 1 is listed although its 0.2 seconds
  // round to 0, while page 2 with none is left out. The 4.5 seconds of page 3 round up to 5.
  point.pageTimings = {{3, 4.5}, {1, 0.2}, {2, 0}};
  point.pagesVisited = {3, 1, 2};
  point.recentPageHistory = {1, 2, 1, 3};
  // The recent pages keep their order and repeats, while the other lists are sorted and hold each
  // page once. With no earlier call, elapsedSeconds and previousAgentCallAt are left out of the
  // JSON.
  EXPECT_EQ(sinceText(point, std::nullopt),
            R"({"currentAgentCallAt":"2024-05-01T09:30:12.345Z","currentPage":1,"documentChanged":false,)"
            R"("documentId":"doc-cells","documentTitle":"Cells","hasPreviousAgentCall":false,)"
            R"("newlyVisitedPages":[1,2,3],"pagesSinceLastAgentCall":[1,2,3],)"
            R"("pagesWithNewReadingTime":[{"page":1,"seconds":0},{"page":3,"seconds":5}],)"
            R"("recentPagesSinceLastAgentCall":[1,2,1,3],"totalPages":3})");
}

TEST(AgentReadingReportsTest, SinceTheBaselineOnlyWhatChangedIsReported) {
  // 90.6 seconds earlier, which the report rounds to 91.
  AgentReadingCheckpoint baseline = checkpoint(callTime.addMSecs(-90'600));
  baseline.pageTimings = {{1, 10}, {2, 3}, {3, 7}};
  baseline.pagesVisited = {1, 2, 3};
  baseline.recentPageHistory = {1, 2, 3, 2, 3};
  baseline.recentPageHistoryTotal = 5;
  AgentReadingCheckpoint now = checkpoint();
  now.currentPage = 5;
  now.totalPages = 9;
  now.pageTimings = {{1, 10}, {2, 3.5}, {3, 7.6}, {5, 0.4}};
  now.pagesVisited = {1, 2, 3, 5};
  now.recentPageHistory = {1, 2, 3, 2, 3, 4, 5, 4};
  // The totals tell what was appended: 8 - 5 = 3, so the newest three entries 4, 5, 4 are recent.
  // pagesSinceLastAgentCall joins them with newly visited page 5 and page 3, which gained reading
  // time.
  now.recentPageHistoryTotal = 8;
  EXPECT_EQ(sinceText(now, baseline),
            R"({"currentAgentCallAt":"2024-05-01T09:30:12.345Z","currentPage":5,"documentChanged":false,)"
            R"("documentId":"doc-cells","documentTitle":"Cells","elapsedSeconds":91,"hasPreviousAgentCall":true,)"
            R"("newlyVisitedPages":[5],"pagesSinceLastAgentCall":[3,4,5],)"
            R"("pagesWithNewReadingTime":[{"page":3,"seconds":1}],"previousAgentCallAt":"2024-05-01T09:28:41.745Z",)"
            R"("recentPagesSinceLastAgentCall":[4,5,4],"totalPages":9})")
      << "page 2 grew by exactly 0.5 s and page 5 has 0.4 s: neither is new reading; page 3's 0.6 s is";
}

TEST(AgentReadingReportsTest, AnotherDocumentCountsAllItsReadingAsNew) {
  AgentReadingCheckpoint baseline = checkpoint(callTime.addSecs(-30));
  baseline.documentId = "doc-other";
  // Page 1 had 50 seconds in the other document. Subtracting them would hide the 0.6 seconds read
  // here, so the baseline's figures must not be used across documents.
  baseline.pageTimings = {{1, 50}};
  baseline.pagesVisited = {1, 2};
  baseline.recentPageHistory = pages(1, 30);
  baseline.recentPageHistoryTotal = 30;
  AgentReadingCheckpoint now = checkpoint();
  // The threshold of more than 0.5 seconds still applies, now measured from zero: page 1 passes
  // and is rounded to 1, page 2 does not.
  now.pageTimings = {{1, 0.6}, {2, 0.5}};
  now.pagesVisited = {1, 2};
  now.recentPageHistory = {2, 1};
  now.recentPageHistoryTotal = 2;
  const AgentPagesSinceLastCallReport report = AgentPagesSinceLastCallReport::make(now, baseline);
  EXPECT_TRUE(report.documentChanged);
  EXPECT_EQ(report.newlyVisitedPages, (QList<qint64>{1, 2}));
  EXPECT_EQ(report.pagesWithNewReadingTime, (QList<AgentReadingPageTime>{{1, 1}}));
  EXPECT_EQ(report.recentPagesSinceLastAgentCall, (QList<qint64>{2, 1}));
  // The time between the calls is still reported, since it does not depend on the document.
  EXPECT_EQ(report.elapsedSeconds, 30);
}

TEST(AgentReadingReportsTest, ThirtyPagesWithNewTimeListTwentyButCountAll) {
  AgentReadingCheckpoint now = checkpoint();
  // Inserted from the last page down, to show that the list goes by page number. The limit of 20
  // shortens only the list with times; pagesSinceLastAgentCall keeps all thirty.
  for (int page = 30; page >= 1; --page) now.pageTimings.insert(page, 2);
  const AgentPagesSinceLastCallReport report = AgentPagesSinceLastCallReport::make(now, checkpoint());
  ASSERT_EQ(report.pagesWithNewReadingTime.size(), 20);
  EXPECT_EQ(report.pagesWithNewReadingTime.first().page, 1);
  EXPECT_EQ(report.pagesWithNewReadingTime.last().page, 20);
  QList<qint64> all;
  for (int page = 1; page <= 30; ++page) all << page;
  EXPECT_EQ(report.pagesSinceLastAgentCall, all);
}

TEST(AgentReadingReportsTest, PagesEnteredSinceTheBaselineAreFoundOnceTheHistoryIsFull) {
  // The history keeps its newest 40 entries; what was appended since is told by the counts.
  AgentReadingCheckpoint baseline = checkpoint();
  baseline.recentPageHistory = pages(61, 100);
  baseline.recentPageHistoryTotal = 100;
  // With 10 appended, the history holds 71 to 110 and its last ten entries are new. With 60
  // appended only 40 are still held, so 121 to 160 are reported and 101 to 120 can no longer be
  // named. With none appended the result is empty, although the history itself is full.
  const struct {
    int appended;
    QList<int> expected;
  } cases[] = {{10, pages(101, 110)}, {40, pages(101, 140)}, {60, pages(121, 160)}, {0, {}}};
  for (const auto& c : cases) {
    AgentReadingCheckpoint now = checkpoint();
    now.recentPageHistory = pages(61 + c.appended, 100 + c.appended);
    now.recentPageHistoryTotal = 100 + c.appended;
    const AgentPagesSinceLastCallReport report = AgentPagesSinceLastCallReport::make(now, baseline);
    EXPECT_EQ(report.recentPagesSinceLastAgentCall, QList<qint64>(c.expected.cbegin(), c.expected.cend()))
        << c.appended << " appended";
    EXPECT_EQ(report.pagesSinceLastAgentCall.size(), c.expected.size());
  }

  // A history emptied since the baseline (the document opened anew) is reported whole.
  AgentReadingCheckpoint reopened = checkpoint();
  reopened.recentPageHistory = {1, 2};
  // The total has fallen from 100 to 2, so the difference is negative and cannot serve as a count
  // of new entries.
  reopened.recentPageHistoryTotal = 2;
  EXPECT_EQ(AgentPagesSinceLastCallReport::make(reopened, baseline).recentPagesSinceLastAgentCall,
            (QList<qint64>{1, 2}));
}

TEST(AgentReadingReportsTest, BytesThatAreNotUtf8GiveTheEncodingError) {
  // The byte 0xff cannot occur in UTF-8. The reply is then a fixed error object, so the caller
  // still receives valid JSON.
  EXPECT_EQ(agentReadingReportText(QByteArray("{\"documentTitle\":\"\xff\"}")),
            R"({"error":"Unable to encode reading progress."})");
  EXPECT_EQ(agentReadingReportText(QByteArray(R"({"documentTitle":"Zellkern – Übersicht"})")),
            QString::fromUtf8(R"({"documentTitle":"Zellkern – Übersicht"})"));
}

}  // namespace

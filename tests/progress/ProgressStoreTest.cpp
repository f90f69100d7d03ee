#include "progress/ProgressStore.h"

#include <gtest/gtest.h>

namespace {
QList<int> statPagesOf(const QList<ProgressPageStat>& entries) {
  QList<int> pages;
  for (const ProgressPageStat& entry : entries) pages << entry.page;
  return pages;
}
}  // namespace

TEST(ProgressStore, StatsOrderPagesAndBreakTiesTowardTheEnds) {
  ProgressStore store;
  store.setPageTimings({{3, 10}, {1, 10}, {2, 5}, {4, 0}});
  const auto stats = store.stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(statPagesOf(stats->entries), (QList<int>{1, 2, 3})) << "a page with no time is not counted";
  EXPECT_EQ(stats->fastest, (ProgressPageStat{2, 5}));
  EXPECT_EQ(stats->slowest, (ProgressPageStat{3, 10})) << "the highest of the pages with the most time";
  EXPECT_EQ(stats->pagesRead, 3);
  EXPECT_DOUBLE_EQ(stats->totalTime, 25);
  EXPECT_DOUBLE_EQ(stats->avgTime, 25.0 / 3);

  store.setPageTimings({{7, 4}, {5, 4}});
  EXPECT_EQ(store.stats()->fastest.page, 5) << "the lowest of the pages with the least time";
  EXPECT_EQ(store.stats()->slowest.page, 7);

  store.setPageTimings({{6, 12.5}});
  EXPECT_EQ(store.stats()->fastest, store.stats()->slowest);
  EXPECT_DOUBLE_EQ(store.stats()->avgTime, 12.5);
}

TEST(ProgressStore, NoStatsWithoutTime) {
  ProgressStore store;
  EXPECT_FALSE(store.stats());
  store.setPageTimings({{1, 0}, {2, 0}});
  EXPECT_FALSE(store.stats());
}

TEST(ProgressStore, ResetEmptiesEverythingAndCancelsThePendingSave) {
  ProgressStore store;
  store.setComments({Comment{QUuid::createUuid(), 2, "note", QDateTime::currentDateTimeUtc()}});
  store.setPageTimings({{1, 3}});
  store.setPageRevisits({{1, 1}});
  store.pagesVisited = {1};
  store.recentPageHistory = {1};
  store.trackedPage = 1;
  store.pageEnteredAt = QDateTime::currentDateTimeUtc();
  const ProgressSaveTask pending;
  store.saveTask = pending;

  store.reset();
  EXPECT_TRUE(store.comments().isEmpty());
  EXPECT_TRUE(store.pageTimings().isEmpty());
  EXPECT_TRUE(store.pageRevisits().isEmpty());
  EXPECT_TRUE(store.pagesVisited.isEmpty());
  EXPECT_TRUE(store.recentPageHistory.isEmpty());
  EXPECT_FALSE(store.trackedPage);
  EXPECT_FALSE(store.pageEnteredAt);
  EXPECT_TRUE(pending.isCancelled());
}

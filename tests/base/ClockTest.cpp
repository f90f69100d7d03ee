/*
 * Checks that time on a manual clock moves only through advance(), which fires the timers that
 * fall due and resumes sleeping coroutines. Callbacks see the clock at their own deadline, not at
 * the end of the advance.
 */
#include "base/Clock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualClockTest, TimersFireInOrderAtTheirDeadlines) {
  ManualClock clock;
  std::vector<std::pair<int, double>> fired;
  const auto start = clock.now();
  auto at = [&](int id) { fired.emplace_back(id, Clock::millisecondsBetween(start, clock.now())); };
  clock.schedule(300ms, nullptr, [&] { at(2); });
  clock.schedule(100ms, nullptr, [&] { at(1); });
  auto repeating = clock.startRepeating(5s, nullptr, [&] { at(9); });
  clock.advance(200ms);
  ASSERT_EQ(fired.size(), 1u);
  // Now at 15.2 s: the 300 ms timer and the repeats at 5, 10 and 15 s join the one already fired,
  // which makes five.
  clock.advance(15s);
  ASSERT_EQ(fired.size(), 5u);
  EXPECT_EQ(fired[0], std::make_pair(1, 100.0));
  EXPECT_EQ(fired[1], std::make_pair(2, 300.0));
  EXPECT_EQ(fired[2], std::make_pair(9, 5000.0));
  EXPECT_EQ(fired[4], std::make_pair(9, 15000.0));
  repeating->stop();
  clock.advance(10s);
  EXPECT_EQ(fired.size(), 5u);
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ManualClockTest, DeadContextCancelsAndSleepResumesCoroutines) {
  ManualClock clock;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  clock.schedule(1s, context.get(), [&] { ++calls; });
  // The context dies before the deadline, so the callback must not run.
  context.reset();
  clock.advance(2s);
  EXPECT_EQ(calls, 0);

  bool resumed = false;
  // Named, so the closure the coroutine refers to outlives it.
  auto body = [&]() -> QCoro::Task<void> {
    auto sleeping = clock.sleep(300ms);
    co_await sleeping;
    resumed = true;
  };
  auto task = body();
  clock.advance(299ms);
  EXPECT_FALSE(resumed);
  clock.advance(1ms);
  EXPECT_TRUE(resumed);
  // The wall time moves along too: 2000 + 299 + 1 ms past the clock's start at 09:00.
  EXPECT_EQ(clock.wallNow(), QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addMSecs(2300));
}

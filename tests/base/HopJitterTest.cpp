#include "base/HopJitter.h"
#include "support/ScopedEnvironment.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// Each test runs in a process of its own, so what one installs reaches no other test.

TEST(HopJitterTest, WrappedWorkGivesItsValueAndCountsAsInFlightUntilItsLastCopyIsGone) {
  HopJitter::trackWork();
  ASSERT_EQ(HopJitter::workInFlight(), 0);
  {
    auto doubled = HopJitter::around([](int value) { return value * 2; });
    EXPECT_EQ(HopJitter::workInFlight(), 1);
    auto copy = doubled;
    EXPECT_EQ(HopJitter::workInFlight(), 1) << "a copy is the same piece of work";
    EXPECT_EQ(copy(21), 42);
  }
  EXPECT_EQ(HopJitter::workInFlight(), 0);

  // Through a worker thread, with an argument and a result; and work that gives nothing.
  auto text = std::make_shared<QString>();
  QFuture<QString> joined =
      QtConcurrent::run(HopJitter::around([](const QString& a, const QString& b) { return a + b; }), "ab", "cd");
  QFuture<void> written = QtConcurrent::run(HopJitter::around([text] { *text = "written"; }));
  EXPECT_EQ(joined.result(), "abcd");
  written.waitForFinished();
  EXPECT_EQ(*text, "written");
}

namespace {
// A result slow to hand over: the pool reports it after the work itself has returned.
struct SlowToHandOver {
  SlowToHandOver() = default;
  SlowToHandOver(const SlowToHandOver&) = default;
  SlowToHandOver(SlowToHandOver&&) noexcept { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  SlowToHandOver& operator=(const SlowToHandOver&) = default;
};
}  // namespace

TEST(HopJitterTest, WorkOnAPoolCountsAsInFlightUntilItsResultHasBeenHandedBack) {
  HopJitter::trackWork();
  QThreadPool pool;
  QFuture<SlowToHandOver> handing = QtConcurrent::run(&pool, HopJitter::around([] { return SlowToHandOver(); }));
  // Nothing but the count to go by, as a settling test has: once it reads none, the result is there.
  while (HopJitter::workInFlight() > 0) std::this_thread::yield();
  EXPECT_TRUE(handing.isFinished());
}

TEST(HopJitterTest, OnlyAWellFormedVariableInstallsTheJitter) {
  ScopedEnvironment variable;
  for (const char* refused : {"", "seed", "5:-1", "5:many", "-3"}) {
    variable.set("TARNWICK_TEST_JITTER", refused);
    EXPECT_FALSE(HopJitter::installFromEnvironment()) << refused;
  }
  variable.set("TARNWICK_TEST_JITTER", "7:0");
  ASSERT_TRUE(HopJitter::installFromEnvironment());
  EXPECT_TRUE(HopJitter::enabled());
  EXPECT_EQ(HopJitter::seed(), 7u);
  EXPECT_EQ(HopJitter::around([] { return 5; })(), 5) << "waits of zero still run the work";
}

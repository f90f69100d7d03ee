/*
 * Drives the probe through its static calls with the clock, log, print and main-loop posting all
 * replaced by members of the fixture, so the exact text of each line can be checked without real
 * waiting. A test calls enable(), moves the clock by hand, calls the probe and reads what was
 * logged or printed. Work the probe posts is held back until runPosted(), which lets a test
 * advance the clock between the end of a transition and the next turn of the loop.
 */
#include "platform/PerformanceProbe.h"
#include "support/ScopedEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>

namespace {
class PerformanceProbeTest : public ::testing::Test {
 protected:
  void enable(bool on = true) {
    PerformanceProbe::Hooks hooks;
    hooks.mediaClock = [this] { return now; };
    hooks.log = [this](const QString& line) { logged << line; };
    hooks.print = [this](const QString& line) { printed << line; };
    hooks.post = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); };
    PerformanceProbe::configureForTesting(on, hooks);
  }
  // The hooks capture this fixture, so they must be dropped before it is destroyed; otherwise a
  // later call to the probe could reach a dead object.
  void TearDown() override { PerformanceProbe::resetForTesting(); }

  void runPosted() {
    while (!posted.empty()) {
      // Taken off the queue before it runs, so a function that posts another leaves the queue
      // consistent and the new one runs in the same loop.
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }

  // In seconds, while the probe reports milliseconds: adding 0.004 reads as 4.00ms.
  double now = 0.0;
  QStringList logged;
  QStringList printed;
  std::deque<std::function<void()>> posted;
};
}  // namespace

TEST_F(PerformanceProbeTest, OffUnlessTheVariableIsExactlyOne) {
  ScopedEnvironment environment;
  for (const char* value : {"0", "true", " 1", ""}) {
    environment.set("TARNWICK_PERF", value);
    PerformanceProbe::resetForTesting();
    EXPECT_FALSE(PerformanceProbe::isEnabled()) << value;
  }
  environment.unset("TARNWICK_PERF");
  PerformanceProbe::resetForTesting();
  EXPECT_FALSE(PerformanceProbe::isEnabled());
  environment.set("TARNWICK_PERF", "1");
  PerformanceProbe::resetForTesting();
  EXPECT_TRUE(PerformanceProbe::isEnabled());
  environment.unset("TARNWICK_PERF");

  enable(false);
  EXPECT_FALSE(PerformanceProbe::begin("TabSwitch"));
  EXPECT_EQ(PerformanceProbe::end(std::nullopt), 0);
  PerformanceProbe::logInteraction("TabClose", 500);
  PerformanceProbe::recordViewportRefresh(30);
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(PerformanceProbeTest, P95IndexAndBudgets) {
  const auto stats = [](int n) {
    std::vector<double> samples;
    for (int i = n; i >= 1; --i) samples.push_back(i);  // descending, to prove the sort
    return *PerformanceProbe::takeStats(samples);
  };
  // With samples 1 to n the value equals its rank, which is 0.95 n rounded up: 19 of 20, 9.5 to 10
  // of 10, 95 of 100.
  EXPECT_EQ(stats(20).p95Ms, 19);
  EXPECT_EQ(stats(10).p95Ms, 10);
  EXPECT_EQ(stats(100).p95Ms, 95);

  std::vector<double> one{12.0};
  const auto single = *PerformanceProbe::takeStats(one);
  EXPECT_TRUE(one.empty()) << "taking the statistics empties the window";
  EXPECT_EQ(PerformanceProbe::statsLine("viewport_work", single, 16.67),
            "viewport_work n=1 avg=12.00ms p95=12.00ms max=12.00ms");
  std::vector<double> empty;
  EXPECT_FALSE(PerformanceProbe::takeStats(empty));

  // The average is 19.68 / 4 = 4.92, well inside the budget; only the maximum, 16.68, passes
  // 16.67.
  std::vector<double> keyboard{1, 1, 1, 16.68};
  EXPECT_TRUE(PerformanceProbe::statsLine("keyboard_work", *PerformanceProbe::takeStats(keyboard), 16.67)
                  .endsWith(" over_budget"))
      << "the maximum decides, not the average";
  std::vector<double> audio{240};
  EXPECT_FALSE(
      PerformanceProbe::statsLine("audio_interval", *PerformanceProbe::takeStats(audio), 250).endsWith(" over_budget"));
}

TEST_F(PerformanceProbeTest, StatisticsAreReportedAtMostEveryThreeSeconds) {
  enable();
  PerformanceProbe::reportIntervalStatsIfDue();  // the first check starts the period
  now += 2.9;
  PerformanceProbe::recordKeyboardTick(10.0, 2.0);
  EXPECT_TRUE(logged.isEmpty());
  now += 0.2;
  // The clock is at 3.1 s, so this tick triggers the report. Without an interval it adds only a
  // work sample, hence n=1 for the interval but n=2 for the work, averaging (2 + 3) / 2.
  PerformanceProbe::recordKeyboardTick(std::nullopt, 3.0);
  ASSERT_EQ(logged.size(), 2);
  EXPECT_EQ(logged[0], "keyboard_interval n=1 avg=10.00ms p95=10.00ms max=10.00ms");
  EXPECT_EQ(logged[1], "keyboard_work n=2 avg=2.50ms p95=3.00ms max=3.00ms");
  now += 1.0;
  // Only 1 s after the report at 3.1 s; the samples are kept and appear in the next one.
  PerformanceProbe::recordAudioTick(300.0, 1.0);
  EXPECT_EQ(logged.size(), 2) << "a report within 3 s of the last is skipped";
  now += 2.5;
  // At 6.6 s the report is due again. The keyboard windows were emptied by the first report, so
  // they give no line, and the viewport comes first though recorded last.
  PerformanceProbe::recordViewportRefresh(20.0);
  ASSERT_EQ(logged.size(), 5);
  EXPECT_EQ(logged[2], "viewport_work n=1 avg=20.00ms p95=20.00ms max=20.00ms over_budget");
  EXPECT_EQ(logged[3], "audio_interval n=1 avg=300.00ms p95=300.00ms max=300.00ms over_budget");
  EXPECT_EQ(logged[4], "audio_work n=1 avg=1.00ms p95=1.00ms max=1.00ms");
}

TEST_F(PerformanceProbeTest, InteractionAndPageTransitionLines) {
  enable();
  // Exactly 100 ms is still within budget; 100.5 is not.
  PerformanceProbe::logInteraction("TabClose", 100.0);
  PerformanceProbe::logInteraction("TabSwitch", 100.5);
  EXPECT_EQ(logged.value(0), "interaction TabClose work=100.00ms");
  EXPECT_EQ(logged.value(1), "interaction TabSwitch work=100.50ms over_budget");
  logged.clear();

  // First transition after launch: no viewport refresh yet, so the gap is 0.
  auto interval = PerformanceProbe::begin("PageTransition");
  ASSERT_TRUE(interval);
  now += 0.004;
  PerformanceProbe::endPageTransition("12", interval);
  EXPECT_TRUE(printed.isEmpty()) << "the line waits for the next turn of the main loop";
  now += 0.012;
  runPosted();
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(printed[0],
            "[TarnwickPerf] page_transition page=12 event_gap=0.00ms work=4.00ms next_runloop=12.00ms "
            "total=16.00ms");
  EXPECT_EQ(logged.value(0), printed[0].mid(QStringLiteral("[TarnwickPerf] ").size()));

  PerformanceProbe::recordViewportRefresh(1.0);
  // This wait since the refresh shows as the event gap of 100 ms but stays out of the total, which
  // is 20 + 0.
  now += 0.1;
  interval = PerformanceProbe::begin("PageTransition");
  now += 0.02;
  PerformanceProbe::endPageTransition("13", interval);
  runPosted();
  EXPECT_EQ(printed.value(1),
            "[TarnwickPerf] page_transition page=13 event_gap=100.00ms work=20.00ms next_runloop=0.00ms "
            "total=20.00ms over_budget");

  PerformanceProbe::endPageTransition("14", std::nullopt);
  runPosted();
  EXPECT_EQ(printed.size(), 2) << "no interval, no line";
}

/*
 * Checks the text a startup trace prints for three marks, with a clock moved by hand and a list
 * that collects the lines.
 */
#include "app/StartupTrace.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(StartupTraceTest, LinesMeasureFromTheFirstAndThePreviousMark) {
  using namespace std::chrono;
  system_clock::time_point now{};
  QStringList lines;
  StartupTrace trace([&] { return now; }, [&](const QString& line) { lines << line; });

  trace.mark("AppState.init begin");
  now += microseconds(1000'000);
  trace.mark("library loaded from DB");
  // 234'560 µs is 234.56 ms, printed with one decimal as 234.6; the sum since the first mark,
  // 1234.56 ms, prints as 1234.6.
  now += microseconds(234'560);
  trace.mark("50% done");

  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("[startup +    0.0ms  \u0394    0.0ms] AppState.init begin"));
  EXPECT_EQ(lines[1], QStringLiteral("[startup + 1000.0ms  \u0394 1000.0ms] library loaded from DB"));
  EXPECT_EQ(lines[2], QStringLiteral("[startup + 1234.6ms  \u0394  234.6ms] 50% done"))
      << "a per-cent sign in the label is printed as is";
}

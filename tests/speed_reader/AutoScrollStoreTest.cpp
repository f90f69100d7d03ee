/*
 * Checks scroll rates against their display text: ten steps of stepPagesPerMinute added to 1.0
 * must print as a plain 2, whatever rounding error the repeated addition leaves.
 */
#include "speed_reader/AutoScrollStore.h"

#include <gtest/gtest.h>

TEST(AutoScrollStore, RateTextRoundsToTenthsAndWritesWholeNumbersWithoutAPoint) {
  double tenSteps = 1.0;
  for (int i = 0; i < 10; ++i) tenSteps += AutoScrollStore::stepPagesPerMinute;
  const std::pair<double, const char*> cases[] = {
      {1.0, "1"},    {tenSteps, "2"}, {2.04, "2"}, {1.25, "1.3"}, {0.25, "0.3"}, {0.1, "0.1"},
      {0.05, "0.1"}, {10.0, "10"},    {1.96, "2"}, {1.5, "1.5"},  {0.94, "0.9"}, {9.95, "10"},
  };
  for (const auto& [pace, text] : cases) EXPECT_EQ(AutoScrollStore::rateText(pace), QLatin1String(text)) << pace;
}

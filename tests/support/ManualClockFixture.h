#pragma once

#include "base/Clock.h"

#include <gtest/gtest.h>

// Installs a ManualClock as the shared clock for the duration of a test.
class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setShared(&clock); }
  void TearDown() override { Clock::setShared(nullptr); }

  void advance(double seconds) {
    clock.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  ManualClock clock;
};

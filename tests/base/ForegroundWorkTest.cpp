#include "base/ForegroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

// A background thread waits while foreground work is under way, through overlapping scopes, and
// goes on once the last one ends.
TEST(ForegroundWork, WaitsUntilTheLastScopeEnds) {
  std::optional<ForegroundWork::Scope> first(std::in_place);
  std::optional<ForegroundWork::Scope> second(std::in_place);
  std::atomic<bool> waited = false;
  std::thread background([&] {
    ForegroundWork::waitWhileBusy(1h);
    waited = true;
  });
  first.reset();
  EXPECT_TRUE(ForegroundWork::busy());
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(waited) << "one scope is still open";
  second.reset();
  background.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(ForegroundWork::busy());
}

// Foreground work that never ends holds a background thread back no longer than its limit; with
// none under way there is no wait at all.
TEST(ForegroundWork, AWaitEndsAtItsLimit) {
  {
    ForegroundWork::Scope endless;
    ForegroundWork::waitWhileBusy(10ms);
    EXPECT_TRUE(ForegroundWork::busy());
  }
  ForegroundWork::waitWhileBusy(1h);
  EXPECT_FALSE(ForegroundWork::busy());
}

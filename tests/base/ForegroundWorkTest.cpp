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
  first.reset();
  EXPECT_TRUE(ForegroundWork::busy());
  std::atomic<bool> waited = false;
  std::thread background([&] {
    ForegroundWork::waitWhileBusy(1h);
    waited = true;
  });
  // Held: it has looked and seen the second scope still open.
  while (ForegroundWork::heldThreads() == 0 && !waited) std::this_thread::yield();
  EXPECT_FALSE(waited) << "one scope is still open";
  EXPECT_EQ(ForegroundWork::heldThreads(), 1);
  second.reset();
  background.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(ForegroundWork::busy());
  EXPECT_EQ(ForegroundWork::heldThreads(), 0);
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

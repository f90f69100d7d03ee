#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

// A thread made for background work takes the background share and leaves the one that made it
// as it was.
TEST(ThreadPriority, OnlyTheCallingThreadGoesToTheBackground) {
  const int before = ThreadPriority::currentThreadNiceness();
  int inside = before;
  int afterAgain = before;
  std::thread([&] {
    ThreadPriority::makeCurrentThreadBackground();
    inside = ThreadPriority::currentThreadNiceness();
    // Asked twice, it stays where it is.
    ThreadPriority::makeCurrentThreadBackground();
    afterAgain = ThreadPriority::currentThreadNiceness();
  }).join();
  // At least the background share, and never less than the process had (a run under `nice` starts there).
  EXPECT_GE(inside, std::max(before, 10));
  EXPECT_EQ(afterAgain, inside);
  EXPECT_EQ(ThreadPriority::currentThreadNiceness(), before);
}

#pragma once

#include <chrono>

// Work the reader is waiting to see (the first drawing of a page just opened), which background
// work on other threads makes way for: on a machine whose cores share their caches and memory,
// even background threads of the lowest share slow that drawing down.
namespace ForegroundWork {
// While one lives, foreground work is under way. Any thread; scopes may overlap.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// The longest background work lets foreground work go first.
inline constexpr std::chrono::seconds longestBackgroundWait{1};

// Blocks the calling thread while any foreground work is under way, but no longer than `limit`.
// For background threads only.
void waitWhileBusy(std::chrono::milliseconds limit = longestBackgroundWait);
bool busy();
// How many threads are held in waitWhileBusy now, each having seen foreground work under way.
int heldThreads();
}  // namespace ForegroundWork

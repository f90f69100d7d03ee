/*
 * Counts the open foreground scopes under one mutex and lets background threads sleep on a
 * condition variable until that count is zero or their limit runs out.
 */
#include "base/ForegroundWork.h"

#include "base/HopJitter.h"

#include <condition_variable>
#include <mutex>

namespace {
std::mutex foregroundLock;
std::condition_variable foregroundEnded;
int foregroundUnderWay = 0;
int foregroundHeld = 0;
}  // namespace

namespace ForegroundWork {
Scope::Scope() {
  std::lock_guard guard(foregroundLock);
  ++foregroundUnderWay;
}

Scope::~Scope() {
  {
    std::lock_guard guard(foregroundLock);
    --foregroundUnderWay;
  }
  // With overlapping scopes the count may still be above zero here; woken waiters recheck it and
  // sleep on.
  foregroundEnded.notify_all();
}

void waitWhileBusy(std::chrono::milliseconds limit) {
  HopJitter::pause();
  std::unique_lock guard(foregroundLock);
  if (foregroundUnderWay == 0) return;
  ++foregroundHeld;
  foregroundEnded.wait_for(guard, limit, [] { return foregroundUnderWay == 0; });
  --foregroundHeld;
}

bool busy() {
  std::lock_guard guard(foregroundLock);
  return foregroundUnderWay > 0;
}

int heldThreads() {
  std::lock_guard guard(foregroundLock);
  return foregroundHeld;
}
}  // namespace ForegroundWork

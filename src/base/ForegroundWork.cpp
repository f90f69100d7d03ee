#include "base/ForegroundWork.h"

#include <condition_variable>
#include <mutex>

namespace {
std::mutex lock;
std::condition_variable ended;
int underWay = 0;
}  // namespace

namespace ForegroundWork {
Scope::Scope() {
  std::lock_guard guard(lock);
  ++underWay;
}

Scope::~Scope() {
  {
    std::lock_guard guard(lock);
    --underWay;
  }
  ended.notify_all();
}

void waitWhileBusy(std::chrono::milliseconds limit) {
  std::unique_lock guard(lock);
  ended.wait_for(guard, limit, [] { return underWay == 0; });
}

bool busy() {
  std::lock_guard guard(lock);
  return underWay > 0;
}
}  // namespace ForegroundWork

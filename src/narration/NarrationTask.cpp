#include "narration/NarrationTask.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>

void NarrationCancellation::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // Woken on a later turn, never inside cancel(): the caller (a new registration, a stop) finishes
  // its own bookkeeping before the flow it stopped runs its last steps.
  for (const auto& sleeper : std::exchange(sleepers_, {})) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sleeper] {
          if (std::exchange(sleeper->resumed, true)) return;
          sleeper->handle.resume();
        },
        Qt::QueuedConnection);
  }
}

void NarrationCancellation::suspend(Clock& clock, Clock::Duration delay, std::coroutine_handle<> handle) {
  auto sleeper = std::make_shared<Sleeper>(Sleeper{handle});
  sleepers_.push_back(sleeper);
  // The flow's frame holds the token while it sleeps, so `this` outlives an unresumed sleeper.
  clock.schedule(delay, nullptr, [this, sleeper] {
    if (std::exchange(sleeper->resumed, true)) return;
    std::erase(sleepers_, sleeper);
    sleeper->handle.resume();
  });
}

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
  for (auto& handler : std::exchange(cancelHandlers_, {})) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(handler), Qt::QueuedConnection);
  }
}

void NarrationCancellation::whenCancelled(std::function<void()> fn) {
  if (!fn) return;
  if (cancelled_) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    return;
  }
  cancelHandlers_.push_back(std::move(fn));
}

Error NarrationCancellation::error() {
  return Error{QStringLiteral("The narration was cancelled."), QStringLiteral("NarrationCancellation"), 1};
}

bool NarrationCancellation::isCancellation(const Error& error) {
  return error.domain == QLatin1String("NarrationCancellation") && error.code == 1;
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

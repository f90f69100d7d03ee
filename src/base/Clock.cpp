/*
 * Supplies the process-wide clock in two forms: one passes timers to Qt's event loop, the other
 * keeps them in a map ordered by deadline and fires them from inside advance(). On the manual
 * clock a repeating timer shares one flag between its handle and its queued entry, so stopping it
 * leaves the entry in the map to be skipped when its deadline comes.
 */
#include "base/Clock.h"

#include <QTimer>

namespace {
Clock* installedClock = nullptr;

RealClock& realClock() {
  static RealClock clock;
  return clock;
}
}  // namespace

Clock& Clock::shared() { return installedClock ? *installedClock : realClock(); }

// The pointer is borrowed, so the installed clock must outlive its time as the shared one.
void Clock::setShared(Clock* clock) { installedClock = clock; }

Clock::TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

QDateTime RealClock::wallNow() const { return QDateTime::currentDateTimeUtc(); }

void RealClock::schedule(Duration delay, QObject* context, std::function<void()> fn) {
  // Rounded up so that a timer is not asked to fire early: 1.2 ms becomes 2 ms, and 300 µs becomes
  // 1 ms rather than 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
  if (context) {
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
  } else {
    QTimer::singleShot(ms, Qt::PreciseTimer, std::move(fn));
  }
}

namespace {
class RealRepeating final : public Clock::RepeatingTimer {
 public:
  RealRepeating(Clock::Duration interval, QObject* context, std::function<void()> fn) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(std::chrono::ceil<std::chrono::milliseconds>(interval));
    QPointer<QObject> guard(context);
    // A QPointer reads null both for no context and for a destroyed one; this flag tells them
    // apart, so a timer started without a context still fires.
    const bool hadContext = context != nullptr;
    QObject::connect(&timer_, &QTimer::timeout, [guard, hadContext, fn = std::move(fn)] {
      if (hadContext && !guard) return;
      fn();
    });
    timer_.start();
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};
}  // namespace

std::unique_ptr<Clock::RepeatingTimer> RealClock::startRepeating(Duration interval, QObject* context,
                                                                 std::function<void()> fn) {
  return std::make_unique<RealRepeating>(interval, context, std::move(fn));
}

// ---------------------------------------------------------------------------------------------

class ManualClock::ManualRepeating final : public Clock::RepeatingTimer {
 public:
  explicit ManualRepeating(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  ~ManualRepeating() override { stop(); }
  void stop() override { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

ManualClock::ManualClock()
    : now_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      origin_(now_),
      wallOrigin_(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)) {}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::wallNow() const {
  // Whole milliseconds since construction: after advance(90s) the wall clock reads 09:01:30.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now_ - origin_).count();
  return wallOrigin_.addMSecs(ms);
}

void ManualClock::add(TimePoint due, Entry entry) { pending_.emplace(due, std::move(entry)); }

void ManualClock::schedule(Duration delay, QObject* context, std::function<void()> fn) {
  // A negative delay counts as zero; the entry still waits for the next advance(), even
  // advance(0).
  add(now_ + std::max(delay, Duration::zero()),
      Entry{context, context != nullptr, std::move(fn), std::make_shared<bool>(true)});
}

std::unique_ptr<Clock::RepeatingTimer> ManualClock::startRepeating(Duration interval, QObject* context,
                                                                   std::function<void()> fn) {
  auto alive = std::make_shared<bool>(true);
  // With a zero interval each firing would queue another at the same instant, and advance() would
  // never end.
  interval = std::max(interval, Duration(std::chrono::milliseconds(1)));
  // Each firing schedules the next one, so a repeating timer is a chain of single shots.
  auto tick = std::make_shared<std::function<void()>>();
  QPointer<QObject> guard(context);
  const bool hadContext = context != nullptr;
  *tick = [this, alive, interval, guard, hadContext, fn = std::move(fn), weakTick = std::weak_ptr(tick)] {
    if (!*alive || (hadContext && !guard)) return;
    // Queued before fn runs, so a stop() inside fn also cancels this next firing. The closure
    // holds itself only weakly, since a strong reference would be a cycle that never frees it; the
    // queued entry keeps it alive.
    if (auto next = weakTick.lock()) add(now_ + interval, Entry{guard, hadContext, [next] { (*next)(); }, alive});
    fn();
  };
  add(now_ + interval, Entry{guard, hadContext, [tick] { (*tick)(); }, alive});
  return std::make_unique<ManualRepeating>(alive);
}

void ManualClock::advance(Duration by) {
  const TimePoint target = now_ + by;
  while (!pending_.empty() && pending_.begin()->first <= target) {
    // Taken out of the map first, so the callback may add timers freely. Those due by the target
    // fire in this same call: a 100 ms repeating timer under advance(250ms) fires at 100 and 200,
    // leaving 300 queued.
    auto node = pending_.extract(pending_.begin());
    now_ = node.key();
    Entry& entry = node.mapped();
    if (!*entry.alive || (entry.hadContext && !entry.context)) continue;
    entry.fn();
  }
  now_ = target;
}

int ManualClock::pendingCount() const {
  int count = 0;
  for (const auto& [due, entry] : pending_) {
    if (*entry.alive && !(entry.hadContext && !entry.context)) ++count;
  }
  return count;
}

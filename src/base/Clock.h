#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

// GCC 12 destroys a lambda or a temporary written inside a co_await expression twice. So the
// operand of every co_await in this project is a plain name, a local or a member: never a call,
// a temporary, a lambda or std::move(x). Make the task or future a named local, then await it.

// The one seam for time. Code with delays, debounces or time windows asks a Clock for the
// time and its timers, so the application runs on real time and tests on a ManualClock that
// they advance by hand (no test ever sleeps).
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic reading: for delays, debounces and measured durations.
  virtual TimePoint now() const = 0;
  // Wall-clock reading: for instants that are shown or stored.
  virtual QDateTime wallNow() const = 0;

  // Runs fn once after delay, on the main thread, unless context has been destroyed first.
  virtual void schedule(Duration delay, QObject* context, std::function<void()> fn) = 0;

  // A repeating timer; it stops when the returned handle is destroyed or stop() is called.
  class RepeatingTimer {
   public:
    virtual ~RepeatingTimer() = default;
    virtual void stop() = 0;
  };
  virtual std::unique_ptr<RepeatingTimer> startRepeating(Duration interval, QObject* context,
                                                         std::function<void()> fn) = 0;

  // Awaitable sleep for coroutines, resumed on the main thread:
  //   auto pause = clock.sleep(300ms);
  //   co_await pause;
  // The coroutine's owner must check its QPointer after the await, as with any other await.
  auto sleep(Duration delay) {
    struct Awaiter {
      Clock* clock;
      Duration delay;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> handle) {
        clock->schedule(delay, nullptr, [handle] { handle.resume(); });
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{this, delay};
  }

  // Milliseconds between two monotonic readings, as a double.
  static double millisecondsBetween(TimePoint from, TimePoint to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }

  // The process-wide clock: the real one unless a test installed another.
  static Clock& shared();
  static void setShared(Clock* clock);  // nullptr restores the real clock
};

class RealClock final : public Clock {
 public:
  TimePoint now() const override;
  QDateTime wallNow() const override;
  void schedule(Duration delay, QObject* context, std::function<void()> fn) override;
  std::unique_ptr<RepeatingTimer> startRepeating(Duration interval, QObject* context,
                                                 std::function<void()> fn) override;
};

// A clock that moves only when told to. advance() fires every due timer in time order, with
// now() set to each timer's own deadline while it runs, so callbacks see consistent times.
class ManualClock final : public Clock {
 public:
  ManualClock();
  ~ManualClock() override;

  TimePoint now() const override { return now_; }
  QDateTime wallNow() const override;
  void schedule(Duration delay, QObject* context, std::function<void()> fn) override;
  std::unique_ptr<RepeatingTimer> startRepeating(Duration interval, QObject* context,
                                                 std::function<void()> fn) override;

  void advance(Duration by);
  // Number of timers still waiting (cancelled and dead-context ones excluded).
  int pendingCount() const;

 private:
  struct Entry {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> fn;
    std::shared_ptr<bool> alive;  // cleared when a repeating timer stops
  };
  class ManualRepeating;

  void add(TimePoint due, Entry entry);

  TimePoint now_;
  TimePoint origin_;
  QDateTime wallOrigin_;
  std::multimap<TimePoint, Entry> pending_;
};

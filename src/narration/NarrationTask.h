#pragma once

#include "base/Clock.h"
#include "base/Error.h"

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

// The stop signal of one narration flow. The flow checks isCancelled() after every await and
// ends without touching shared state once it is set; a flow asleep on sleep() wakes at once.
// Main thread only.
class NarrationCancellation {
 public:
  void cancel();
  bool isCancelled() const { return cancelled_; }
  // Runs fn on the next turn after cancel() (at once when already cancelled): how a flow stops
  // work that cannot check the token itself, such as a request in flight.
  void whenCancelled(std::function<void()> fn);

  // The error a flow ends with when it was stopped.
  static Error error();
  static bool isCancellation(const Error& error);

  // Awaitable: resumes after `delay` on `clock`, or on the next turn of the event loop after
  // cancel(), whichever comes first; a cancelled token does not sleep at all.
  //   auto pause = cancellation->sleep(clock, 120ms);
  //   co_await pause;
  auto sleep(Clock& clock, Clock::Duration delay) {
    struct Awaiter {
      NarrationCancellation* token;
      Clock* clock;
      Clock::Duration delay;
      bool await_ready() const noexcept { return token->cancelled_; }
      void await_suspend(std::coroutine_handle<> handle) { token->suspend(*clock, delay, handle); }
      void await_resume() const noexcept {}
    };
    return Awaiter{this, &clock, delay};
  }

 private:
  // Resumed once: by the clock or by cancel(), never by both.
  struct Sleeper {
    std::coroutine_handle<> handle;
    bool resumed = false;
  };
  void suspend(Clock& clock, Clock::Duration delay, std::coroutine_handle<> handle);

  bool cancelled_ = false;
  std::vector<std::shared_ptr<Sleeper>> sleepers_;
  std::vector<std::function<void()>> cancelHandlers_;
};

// A running narration flow and its stop signal, as the narrator registers it. The coroutine runs
// from the moment it is made; the task object only lets its end be awaited.
struct NarrationTask {
  QCoro::Task<> task;
  std::shared_ptr<NarrationCancellation> cancellation;
};

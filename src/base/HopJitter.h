#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A test seam that shakes out ordering faults: once a test program installs it, every piece of work
// handed to a worker thread waits a small random time, drawn from a seed, before it starts and
// again before its result is handed back to the main thread. Work that is usually quick then comes
// late, and work that is usually late comes first, as on a busy machine. Calls queued from the main
// thread to itself (the next turn, a zero-delay timer) keep their order: the event loop runs them
// first in, first out on every machine, and the code may rely on that. The application never
// installs the seam; uninstalled, each hop costs one relaxed atomic load.
namespace HopJitter {

// Turns the jitter on for the rest of the process: each wait is drawn from [0, most] by a generator
// seeded from `seed` (each thread its own stream, numbered in the order threads first wait).
void install(quint64 seed, std::chrono::microseconds most);
// Installs the seed and bound a test program was given in `TARNWICK_TEST_JITTER` ("SEED" for waits
// of up to 20 ms, or "SEED:MOST_US"); false when the variable is unset or not a number.
bool installFromEnvironment();
bool enabled();
quint64 seed();

// On the calling thread: sleeps one random wait when the jitter is on, else returns at once.
void pause();

// Test programs count the work handed to workers, so that a test can wait until none is under way
// (tests/support/Waiting.h, settleWork). Off in the application.
void trackWork();
// Pieces of work handed to a worker whose run has not ended.
int workInFlight();

// One piece of work counted from the moment it is handed over until its last copy is gone, which
// is after its result was handed back.
class WorkTicket {
 public:
  WorkTicket();
  ~WorkTicket();
  WorkTicket(const WorkTicket&) = delete;
  WorkTicket& operator=(const WorkTicket&) = delete;
};
std::shared_ptr<WorkTicket> ticketIfTracked();

// Wraps work handed to another thread so that it waits once before it starts and once before its
// result is handed back:   QtConcurrent::run(&pool, HopJitter::around([x] { return f(x); }));
template <typename Work>
class Around {
 public:
  explicit Around(Work work) : work_(std::move(work)), ticket_(ticketIfTracked()) {}
  // A move leaves the ticket with the husk as well: the thread pool moves the work out of the task
  // it keeps to call it, and the task outlives the call until the result has been handed back, so
  // the work counts as in flight until then.
  Around(const Around&) = default;
  Around(Around&& other) noexcept(std::is_nothrow_move_constructible_v<Work>)
      : work_(std::move(other.work_)), ticket_(other.ticket_) {}
  Around& operator=(const Around&) = default;
  Around& operator=(Around&& other) noexcept(std::is_nothrow_move_assignable_v<Work>) {
    work_ = std::move(other.work_);
    ticket_ = other.ticket_;
    return *this;
  }

  template <typename... Args>
  std::invoke_result_t<Work&, Args...> operator()(Args&&... args) {
    pause();
    if constexpr (std::is_void_v<std::invoke_result_t<Work&, Args...>>) {
      std::invoke(work_, std::forward<Args>(args)...);
      pause();
    } else {
      decltype(auto) result = std::invoke(work_, std::forward<Args>(args)...);
      pause();
      return result;
    }
  }

 private:
  Work work_;
  std::shared_ptr<WorkTicket> ticket_;
};

template <typename Work>
Around<std::decay_t<Work>> around(Work&& work) {
  return Around<std::decay_t<Work>>(std::forward<Work>(work));
}

}  // namespace HopJitter

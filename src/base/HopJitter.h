#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

// A test seam that shakes out ordering faults: once a test program installs it, every hop the code
// takes to a worker thread and back to the main thread waits a small random time drawn from a seed,
// so work that is usually quick comes late and work that is usually late comes first. The
// application never installs it; uninstalled, each hop costs one relaxed atomic load.
namespace HopJitter {

// Turns the jitter on for the rest of the process: each wait is drawn from [0, most] by a generator
// seeded from `seed` (each thread its own stream, numbered in the order threads first wait).
void install(quint64 seed, std::chrono::microseconds most);
// The seed and bound a test program asked for in `TARNWICK_TEST_JITTER` ("SEED" or "SEED:MOST_US"),
// installed; false when the variable is unset or not a number.
bool installFromEnvironment();
bool enabled();
quint64 seed();

// On the calling thread: sleeps one random wait when the jitter is on, else returns at once.
void pause();
// A random wait for a hop through the event loop (a zero-delay timer, a queued call); zero when off.
std::chrono::milliseconds nextDelay();

// Wraps work handed to another thread so that it waits once before it starts and once before its
// result is handed back:   QtConcurrent::run(&pool, HopJitter::around([x] { return f(x); }));
template <typename Work>
class Around {
 public:
  explicit Around(Work work) : work_(std::move(work)) {}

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
};

template <typename Work>
Around<std::decay_t<Work>> around(Work&& work) {
  return Around<std::decay_t<Work>>(std::forward<Work>(work));
}

}  // namespace HopJitter

#pragma once

#include "base/HopJitter.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Runs blocking functions (socket exchanges, waits for child processes, file conversion) on a
// process-wide pool of their own, so they hold up neither the main thread nor Qt's global pool
// that short computations share. The pool sets no practical limit: blocked work mostly waits.
namespace BlockingWork {

QThreadPool& pool();

// Starts fn on the pool; the future carries its value.
template <typename Function>
auto start(Function&& fn) -> QFuture<std::invoke_result_t<std::decay_t<Function>>> {
  return QtConcurrent::run(&pool(), HopJitter::around(std::forward<Function>(fn)));
}

// Suspends the calling coroutine until fn has run on the pool and resumes it (on its own thread)
// with fn's value. Failures travel inside the value (a Result). Cancelling the caller does not
// stop fn; the caller resumes only once fn has finished.
template <typename Function>
auto run(Function fn) -> QCoro::Task<std::invoke_result_t<Function>> {
  auto future = start(std::move(fn));
  co_return co_await future;
}

}  // namespace BlockingWork

#pragma once

#include "base/HopJitter.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Runs work off the main thread one job at a time, in the order the jobs were given: file work
// whose later writes must win over earlier ones (heatmap snapshots, comment lists). A coroutine on
// the main thread awaits the returned future and resumes there:
//   QFuture<Loaded> loading = executor.run([id] { return load(id); });
//   Loaded loaded = co_await loading;
class SerialExecutor {
 public:
  SerialExecutor() { pool_.setMaxThreadCount(1); }
  // Waits for the jobs already given.
  ~SerialExecutor() { pool_.waitForDone(); }
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  template <typename Job>
  auto run(Job&& job) {
    return QtConcurrent::run(&pool_, HopJitter::around(std::forward<Job>(job)));
  }

  // Blocks until every job given so far has finished.
  void waitForDone() { pool_.waitForDone(); }

 private:
  QThreadPool pool_;
};

#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// Prints one timing line per start-up milestone to standard output:
// "[startup +%7.1fms  Δ%7.1fms] <label>" (milliseconds since the first mark of the process, and
// since the mark before). Only with the performance switch, TARNWICK_PERF=1 (PerformanceSwitch):
// a normal start keeps the terminal quiet, and off a mark costs one flag test. The tools that read
// the trace (bench/compare-readers.sh, the installed-program test) set the switch.
// Callable from any thread.
void startupMark(const QString& label);

// The trace itself, separated from the process-wide instance so it can be driven by a
// chosen clock and output in tests.
class StartupTrace {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  using Sink = std::function<void(const QString& line)>;

  StartupTrace(WallClock clock, Sink sink);

  void mark(const QString& label);

  static QString formatLine(double sinceMs, double deltaMs, const QString& label);

 private:
  WallClock clock_;
  Sink sink_;
  std::mutex lock_;
  std::optional<std::chrono::system_clock::time_point> origin_;
  std::chrono::system_clock::time_point previous_;
};

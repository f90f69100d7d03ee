/*
 * Turns start-up milestones into timing lines. startupMark() tests the switch and passes the label
 * to one process-wide trace, whose mark() reads the clock, updates its reference times under the
 * lock and gives the finished line to the sink.
 */
#include "app/StartupTrace.h"

#include "base/PerformanceSwitch.h"

#include <cstdio>

StartupTrace::StartupTrace(WallClock clock, Sink sink) : clock_(std::move(clock)), sink_(std::move(sink)) {}

QString StartupTrace::formatLine(double sinceMs, double deltaMs, const QString& label) {
  // The label is appended, never used as a pattern, so a per-cent sign in it is printed as is.
  return QString::asprintf("[startup +%7.1fms  \u0394%7.1fms] ", sinceMs, deltaMs) + label;
}

void StartupTrace::mark(const QString& label) {
  const auto now = clock_();
  std::chrono::system_clock::time_point origin;
  std::chrono::system_clock::time_point previous;
  {
    std::lock_guard guard(lock_);
    // The first mark is its own origin and predecessor, so it prints 0.0 for both times.
    if (!origin_) {
      origin_ = now;
      previous_ = now;
    }
    origin = *origin_;
    previous = previous_;
    previous_ = now;
  }
  using Ms = std::chrono::duration<double, std::milli>;
  sink_(formatLine(Ms(now - origin).count(), Ms(now - previous).count(), label));
}

void startupMark(const QString& label) {
  if (!PerformanceSwitch::on()) return;
  // Built by the first mark made with the switch on; initialisation of a local static is
  // thread-safe.
  static StartupTrace trace([] { return std::chrono::system_clock::now(); },
                            [](const QString& line) {
                              const QByteArray bytes = line.toUtf8();
                              std::fprintf(stdout, "%s\n", bytes.constData());
                              // Flushed per line, since output to a pipe would otherwise sit in
                              // the buffer.
                              std::fflush(stdout);
                            });
  trace.mark(label);
}

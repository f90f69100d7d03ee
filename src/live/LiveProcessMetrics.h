#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where the live performance samples take their measurements; tests give their own.
struct LiveProcessMetrics {
  std::function<double()> uptimeSeconds;                // monotonic
  std::function<double()> processCPUSeconds;            // user + system, whole process; 0 on failure
  std::function<quint64()> residentMemoryBytes;         // 0 on failure
  std::function<std::optional<double>()> loadAverage;   // one minute; none on failure
  std::function<QString()> thermalState;                // "nominal", "fair", "serious", "critical", "unknown"

  // The running process and machine.
  static LiveProcessMetrics system();
};

// getrusage(RUSAGE_SELF): user plus system time in seconds; 0 when the call fails.
double processCPUSeconds();
// Resident pages from /proc/self/statm times the page size; 0 when it cannot be read.
quint64 residentMemoryBytes();
// getloadavg's one-minute value; none when the call fails.
std::optional<double> systemLoadOneMinute();

/*
 * Takes process and machine readings from the operating system through three free functions, and
 * bundles them with a steady clock into the callables that LiveProcessMetrics::system() returns.
 * Nothing is cached, so each call takes a fresh reading. CPU time and uptime are running totals: a
 * rate needs the difference between two readings.
 */
#include "live/LiveProcessMetrics.h"

#include <QFile>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

double processCPUSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // tv_usec holds only the part below a second, so 2 s and 500000 µs give 2.5.
  auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1'000'000.0; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

quint64 residentMemoryBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  // "size resident shared text lib data dt", in pages.
  const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
  if (fields.size() < 2) return 0;
  bool ok = false;
  const quint64 pages = fields[1].toULongLong(&ok);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!ok || pageSize <= 0) return 0;
  return pages * quint64(pageSize);
}

std::optional<double> systemLoadOneMinute() {
  double load[1] = {0};
  if (getloadavg(load, 1) < 1) return std::nullopt;
  return load[0];
}

// Inside this member function the plain names processCPUSeconds and residentMemoryBytes mean the
// fields, so the leading `::` is needed to reach the free functions.
LiveProcessMetrics LiveProcessMetrics::system() {
  return LiveProcessMetrics{
      .uptimeSeconds =
          [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
      .processCPUSeconds = [] { return ::processCPUSeconds(); },
      .residentMemoryBytes = [] { return ::residentMemoryBytes(); },
      .loadAverage = [] { return systemLoadOneMinute(); },
      // Linux offers no process thermal state.
      .thermalState = [] { return QStringLiteral("unknown"); },
  };
}

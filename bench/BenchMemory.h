#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

// A size field of /proc/self/status ("VmHWM", the peak resident size since the last reset), in KiB.
inline qint64 benchStatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

inline qint64 peakResidentKiB() { return benchStatusKiB("VmHWM"); }

// Starts a new peak at the current size.
inline void resetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Heap memory in use by the process, in KiB: unlike the resident size it falls when memory is
// freed, so growths measured one after another do not hide in memory an earlier run freed.
inline qint64 heapInUseKiB() {
  const struct mallinfo2 info = mallinfo2();
  return qint64((info.uordblks + info.hblkhd) / 1024);
}

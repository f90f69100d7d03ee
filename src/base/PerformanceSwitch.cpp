/*
 * Reads the environment switch, either afresh or once and then remembered.
 */
#include "base/PerformanceSwitch.h"

#include <QByteArray>
#include <QtGlobal>

namespace PerformanceSwitch {
bool requested() { return qgetenv("TARNWICK_PERF") == "1"; }

bool on() {
  static const bool switchedOn = requested();
  return switchedOn;
}
}  // namespace PerformanceSwitch

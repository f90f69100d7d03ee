#pragma once

#include "base/HopJitter.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until no work handed to a worker thread is under way and what the workers
// handed back has been taken on the main thread (three turns in a row with none in flight): the
// state to read after starting background work that gives no signal of its own end. False only
// when the work hung. Not for work that keeps a worker busy on purpose (a reader loop, a child
// process's wait): wait for that work's own state instead.
[[nodiscard]] inline bool settleWork(int boundMs = hangBoundMs) {
  const QDeadlineTimer bound(boundMs);
  int quietTurns = 0;
  while (quietTurns < 3) {
    if (bound.hasExpired()) return false;
    if (HopJitter::workInFlight() > 0) {
      quietTurns = 0;
      // The event loop runs, asleep between events, for a few milliseconds before the next look.
      QEventLoop loop;
      QTimer::singleShot(2, &loop, &QEventLoop::quit);
      loop.exec();
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++quietTurns;
  }
  return true;
}

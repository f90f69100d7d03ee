#pragma once

#include <QList>
#include <QString>

// Every piece of work the sources hand to a worker thread goes through HopJitter::around, so that
// a test run with TARNWICK_TEST_JITTER delays it at random and ordering faults show on any machine.
namespace WorkerHops {

// The 1-based lines of every QtConcurrent::run(…) or QThreadPool start(…) in the source text whose
// arguments do not wrap the work in HopJitter::around(…). Comments and literals are ignored.
QList<int> unwrapped(const QString& source);

}  // namespace WorkerHops

#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <utility>

// How long a test waits for real work (a worker thread, the text recogniser, the web engine, a child
// process) before it calls the work hung. Work that takes a second on a quiet machine can take
// minutes on two cores shared with other tests, so the bound is set for a hang, never for speed;
// ctest's own timeout per test sits above it. Qt Core only, so that every test executable can wait.
inline constexpr int hangBoundMs = 600'000;

// Runs the event loop until `done` holds; false only when the work hung.
template <typename Predicate>
[[nodiscard]] bool waitUntil(Predicate&& done, int boundMs = hangBoundMs) {
  return QTest::qWaitFor(std::forward<Predicate>(done), boundMs);
}

// The same, asleep in the event loop between looks: `done` is looked at whenever `signal` of
// `sender` comes and every 20 ms, so work in other processes (the web engine) is not held up by a
// polling test.
template <typename Sender, typename Signal, typename Predicate>
[[nodiscard]] bool waitUntil(Sender* sender, Signal signal, Predicate&& done, int boundMs = hangBoundMs) {
  if (done()) return true;
  QEventLoop loop;
  const auto look = [&] {
    if (done()) loop.quit();
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, look);
  QObject::connect(sender, signal, &loop, look);
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(20);
  bound.start(boundMs);
  loop.exec();
  return done();
}

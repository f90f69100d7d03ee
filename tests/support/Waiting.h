#pragma once

#include <QTest>

#include <utility>

// How long a test waits for real work (a worker thread, the text recogniser, the web engine, a child
// process) before it calls the work hung. Work that takes a second on a quiet machine can take
// minutes on two cores shared with other tests, so the bound is set for a hang, never for speed;
// ctest's own timeout per test sits above it.
inline constexpr int hangBoundMs = 600'000;

// Runs the event loop until `done` holds; false only when the work hung.
template <typename Predicate>
[[nodiscard]] bool waitUntil(Predicate&& done, int boundMs = hangBoundMs) {
  return QTest::qWaitFor(std::forward<Predicate>(done), boundMs);
}

/*
 * Delays worker hops by random, seeded waits and counts the work handed to workers, both through
 * process-wide atomics. Setting the bound and the flag makes pause() draw from a generator private
 * to the calling thread; tickets count in and out separately, once tracking is on.
 */
#include "base/HopJitter.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <random>
#include <thread>

namespace {
std::atomic<bool> installed{false};
std::atomic<quint64> installedSeed{0};
std::atomic<qint64> mostMicros{0};
std::atomic<quint64> threadsSeen{0};
std::atomic<bool> tracking{false};
std::atomic<int> inFlight{0};

std::mt19937_64& generator() {
  // Seeded once, at the thread's first draw, so a later install() changes the bound but not a
  // stream already begun. The arrival number keeps threads with the same seed apart.
  thread_local std::mt19937_64 stream(installedSeed.load() * 0x9E3779B97F4A7C15ull + threadsSeen.fetch_add(1));
  return stream;
}

qint64 draw() {
  const qint64 most = mostMicros.load(std::memory_order_relaxed);
  if (most <= 0) return 0;
  std::uniform_int_distribution<qint64> spread(0, most);
  return spread(generator());
}
}  // namespace

namespace HopJitter {
void install(quint64 seed, std::chrono::microseconds most) {
  installedSeed.store(seed);
  mostMicros.store(most.count());
  installed.store(true, std::memory_order_release);
}

bool installFromEnvironment() {
  const QByteArray value = qgetenv("TARNWICK_TEST_JITTER");
  if (value.isEmpty()) return false;
  const QList<QByteArray> parts = value.split(':');
  bool seedRead = false;
  // "7:500" gives seed 7 and waits up to 500 microseconds; "7" keeps the default bound, and "7:"
  // fails because its second part is empty.
  const quint64 seed = parts.value(0).toULongLong(&seedRead);
  if (!seedRead) return false;
  qint64 most = 20000;
  if (parts.size() > 1) {
    bool mostRead = false;
    most = parts.at(1).toLongLong(&mostRead);
    if (!mostRead || most < 0) return false;
  }
  install(seed, std::chrono::microseconds(most));
  return true;
}

bool enabled() { return installed.load(std::memory_order_relaxed); }

quint64 seed() { return installedSeed.load(); }

void pause() {
  if (!enabled()) return;
  const qint64 wait = draw();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

void trackWork() { tracking.store(true); }

int workInFlight() { return inFlight.load(); }

WorkTicket::WorkTicket() { inFlight.fetch_add(1); }

WorkTicket::~WorkTicket() { inFlight.fetch_sub(1); }

std::shared_ptr<WorkTicket> ticketIfTracked() {
  // Work wrapped before trackWork() gets no ticket and stays uncounted.
  if (!tracking.load(std::memory_order_relaxed)) return nullptr;
  return std::make_shared<WorkTicket>();
}
}  // namespace HopJitter

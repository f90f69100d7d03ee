#include "app/state/StatusStore.h"

#include <benchmark/benchmark.h>

// Posting 10 000 distinct events: the history stays bounded at 200 while it churns.
static void BM_StatusPost10k(benchmark::State& state) {
  ManualClock clock;
  std::vector<QString> messages;
  messages.reserve(10000);
  for (int i = 0; i < 10000; ++i) messages.push_back(QStringLiteral("Opened document %1").arg(i));
  for (auto _ : state) {
    StatusStore store(clock);
    for (const QString& message : messages) store.post(message);
    benchmark::DoNotOptimize(store.events().size());
  }
}
BENCHMARK(BM_StatusPost10k)->Unit(benchmark::kMillisecond);

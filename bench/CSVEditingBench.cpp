#include "BenchCSV.h"
#include "BenchMemory.h"
#include "editing/DocumentEditingSession.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype csvBenchRows = 200'000;

QString longCSVPath() { return csvBenchPath(csvBenchRows); }

std::shared_ptr<DocumentEditingSession> openLongCSV() { return openCSVBenchTable(csvBenchRows); }

// Rows spread over the table, so edits fall into different blocks.
qint64 spreadCSVRow(qint64 step) { return (step * 7919) % csvBenchRows; }

void editSpreadCells(DocumentEditingSession& session, int count) {
  for (int i = 0; i < count; ++i) session.setCell(spreadCSVRow(i), 1, QStringLiteral("edit %1").arg(i), true);
}

constexpr double kibPerMiB = 1024.0;

}  // namespace

// Reading, decoding and parsing the file into a table; table_MiB is the heap the open session
// holds (the saved and the edited table share every row).
static void BM_OpenLongCSVSession(benchmark::State& state) {
  if (longCSVPath().isEmpty()) return state.SkipWithError("distro-info-data is not installed");
  qint64 tableKiB = 0;
  for (auto _ : state) {
    const qint64 before = heapInUseKiB();
    auto session = openLongCSV();
    tableKiB = std::max(tableKiB, heapInUseKiB() - before);
    benchmark::DoNotOptimize(session->rows().size());
  }
  state.counters["rows"] = double(csvBenchRows);
  state.counters["table_MiB"] = double(tableKiB) / kibPerMiB;
}
BENCHMARK(BM_OpenLongCSVSession)->Unit(benchmark::kMillisecond)->Iterations(3);

// One cell written with its undo snapshot, with the history full (100 steps) after the first 100.
static void BM_EditOneCellWithUndoSnapshot(benchmark::State& state) {
  auto session = openLongCSV();
  if (!session) return state.SkipWithError("distro-info-data is not installed");
  qint64 step = 0;
  for (auto _ : state) {
    session->setCell(spreadCSVRow(step), 1, QStringLiteral("value %1").arg(step), true);
    ++step;
  }
  state.counters["undo_steps"] = double(session->csvUndoStack().size());
}
BENCHMARK(BM_EditOneCellWithUndoSnapshot)->Unit(benchmark::kMicrosecond);

// 101 edits in different rows: the history holds 100 snapshots, which must share the table's
// rows instead of copying it. history_MiB is the heap the edits add (history and edited rows)
// beside the table's table_MiB; peak_MiB is the process's peak resident size by the end.
static void BM_HundredAndOneEdits(benchmark::State& state) {
  if (longCSVPath().isEmpty()) return state.SkipWithError("distro-info-data is not installed");
  qint64 tableKiB = 0;
  qint64 historyKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const qint64 empty = heapInUseKiB();
    auto session = openLongCSV();
    const qint64 opened = heapInUseKiB();
    state.ResumeTiming();
    editSpreadCells(*session, 101);
    state.PauseTiming();
    tableKiB = std::max(tableKiB, opened - empty);
    historyKiB = std::max(historyKiB, heapInUseKiB() - opened);
    benchmark::DoNotOptimize(session->csvUndoStack().size());
    session.reset();
    state.ResumeTiming();
  }
  state.counters["table_MiB"] = double(tableKiB) / kibPerMiB;
  state.counters["history_MiB"] = double(historyKiB) / kibPerMiB;
  state.counters["peak_MiB"] = double(peakResidentKiB()) / kibPerMiB;
}
BENCHMARK(BM_HundredAndOneEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

// One undo with a full history: the table rebuilt from its snapshot.
static void BM_UndoOnLongTable(benchmark::State& state) {
  auto session = openLongCSV();
  if (!session) return state.SkipWithError("distro-info-data is not installed");
  editSpreadCells(*session, 100);
  for (auto _ : state) {
    session->undo();
    state.PauseTiming();
    session->redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoOnLongTable)->Unit(benchmark::kMillisecond);

// The dirty check with one edit in the last row (arg 0: dirty, found last) or edited back by
// hand (arg 1: clean, every row looked at).
static void BM_HasUnsavedChangesOnLongTable(benchmark::State& state) {
  auto session = openLongCSV();
  if (!session) return state.SkipWithError("distro-info-data is not installed");
  const qint64 last = session->rows().size() - 1;
  const QString old = session->cell(last, 1);
  session->setCell(last, 1, QStringLiteral("changed"), true);
  if (state.range(0) == 1) session->setCell(last, 1, old, true);
  for (auto _ : state) benchmark::DoNotOptimize(session->hasUnsavedChanges());
}
BENCHMARK(BM_HasUnsavedChangesOnLongTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The text a save writes.
static void BM_SerializedContentOfLongTable(benchmark::State& state) {
  auto session = openLongCSV();
  if (!session) return state.SkipWithError("distro-info-data is not installed");
  for (auto _ : state) benchmark::DoNotOptimize(session->serializedContent().size());
}
BENCHMARK(BM_SerializedContentOfLongTable)->Unit(benchmark::kMillisecond);

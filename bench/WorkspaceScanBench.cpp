#include "documents/tabs/DocumentRuntime.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceScanner.h"
#include "workspaces/WorkspaceTabsContext.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

// The documentation tree of the system: more than the 5000 entries a scan visits.
namespace {
const QString docRoot = QStringLiteral("/usr/share/doc");

int countItems(const QList<WorkspaceFileItem>& items) {
  int count = 0;
  for (const WorkspaceFileItem& item : items) count += 1 + countItems(item.children);
  return count;
}

// Runs the event loop until the coordinator hands back one scan.
void waitForScan(WorkspaceCoordinator& coordinator) {
  QEventLoop loop;
  QObject::connect(&coordinator, &WorkspaceCoordinator::scanFinished, &loop, &QEventLoop::quit);
  loop.exec();
}
}  // namespace

// Opening the folder as the workspace until its tree is in the store. The call itself returns at
// once (the scan runs on a worker): "main_thread_us" is how long the main thread was held.
static void BM_WorkspaceOpeningScanOfSystemDocs(benchmark::State& state) {
  double heldMicroseconds = 0;
  int items = 0;
  for (auto _ : state) {
    WorkspaceStore store;
    WorkspaceCoordinator coordinator(&store);
    WorkspaceTabsContext context;
    context.workspaceStore = &store;
    QElapsedTimer held;
    held.start();
    coordinator.openWorkspace(QUrl::fromLocalFile(docRoot), context);
    heldMicroseconds += held.nsecsElapsed() / 1000.0;
    waitForScan(coordinator);
    items = countItems(store.files());
  }
  state.counters["items"] = items;
  state.counters["main_thread_us"] = benchmark::Counter(heldMicroseconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkspaceOpeningScanOfSystemDocs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rescan of the open workspace, as a folder event or a capture asks for one.
static void BM_WorkspaceRescanOfSystemDocs(benchmark::State& state) {
  WorkspaceStore store;
  WorkspaceCoordinator coordinator(&store);
  WorkspaceTabsContext context;
  context.workspaceStore = &store;
  coordinator.openWorkspace(QUrl::fromLocalFile(docRoot), context);
  waitForScan(coordinator);
  for (auto _ : state) {
    coordinator.refreshWorkspace(QUrl::fromLocalFile(docRoot), context);
    waitForScan(coordinator);
  }
  state.counters["items"] = countItems(store.files());
}
BENCHMARK(BM_WorkspaceRescanOfSystemDocs)->Unit(benchmark::kMillisecond)->UseRealTime();

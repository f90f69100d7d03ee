#include "documents/tabs/DocumentRuntime.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceIdentity.h"
#include "workspaces/WorkspaceScanner.h"
#include "workspaces/WorkspaceTabsContext.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// The stable id of a large document: every open inside a workspace reads and hashes it whole.
static void BM_WorkspaceDocumentIdOfLargePdf(benchmark::State& state) {
  const QString source = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  QTemporaryDir root;
  const QString copy = root.filePath(QStringLiteral("octave.pdf"));
  if (!QFile::copy(source, copy)) {
    state.SkipWithError("octave.pdf (octave-doc) is not installed");
    return;
  }
  const QUrl rootURL = QUrl::fromLocalFile(root.path());
  (void)WorkspaceIdentity::documentId(QUrl::fromLocalFile(copy), rootURL);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WorkspaceIdentity::documentId(QUrl::fromLocalFile(copy), rootURL));
  }
  state.counters["bytes"] = QFileInfo(copy).size();
}
BENCHMARK(BM_WorkspaceDocumentIdOfLargePdf)->Unit(benchmark::kMillisecond);

// Finding a moved document by its content in a tree of 2000 files, the match last in the walk.
static void BM_WorkspaceMovedFileWalkOf2000Files(benchmark::State& state) {
  QTemporaryDir root;
  const QUrl rootURL = QUrl::fromLocalFile(root.path());
  for (int folder = 0; folder < 20; ++folder) {
    QDir().mkpath(root.filePath(QStringLiteral("f%1").arg(folder)));
    for (int i = 0; i < 100; ++i) {
      QFile file(root.filePath(QStringLiteral("f%1/n%2.txt").arg(folder).arg(i)));
      if (!file.open(QIODevice::WriteOnly)) return;
      // Same size as the document, other bytes: each one is read and hashed.
      file.write(QByteArray(4096, char('a' + (folder + i) % 26)));
    }
  }
  QFile original(root.filePath(QStringLiteral("doc.txt")));
  if (!original.open(QIODevice::WriteOnly)) return;
  original.write(QByteArray(4095, 'z') + '!');
  original.close();
  (void)WorkspaceIdentity::documentId(QUrl::fromLocalFile(original.fileName()), rootURL);
  QDir().mkpath(root.filePath(QStringLiteral("zz")));
  const QString moved = root.filePath(QStringLiteral("zz/doc.txt"));
  QFile::rename(original.fileName(), moved);
  for (auto _ : state) {
    state.PauseTiming();
    // Back to the state before the move was found: the record names the old path again.
    QFile::remove(WorkspaceIdentity::identityFilePath(rootURL));
    QFile::rename(moved, original.fileName());
    (void)WorkspaceIdentity::documentId(QUrl::fromLocalFile(original.fileName()), rootURL);
    QFile::rename(original.fileName(), moved);
    state.ResumeTiming();
    benchmark::DoNotOptimize(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(original.fileName()), rootURL));
  }
}
BENCHMARK(BM_WorkspaceMovedFileWalkOf2000Files)->Unit(benchmark::kMillisecond);

#include "artifacts/store/StudyArtifactFiles.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"
#include "xray/views/XRaySidebarList.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

// The docked X-Ray over an index of 3000 names and 50 artifacts: building and laying it out and
// drawing it once, and then one switch of the query with the layout and drawing that follow.
// Budget: 30 ms a step on one core; only the rows in view are ever drawn.
namespace {
QList<XRayEntry> xrayBenchEntries(int count) {
  static const std::array<const char*, 6> stems{"Anders", "Beatrix", "Calloway", "Dunmore", "Esterhazy", "Fairbanks"};
  QList<XRayEntry> entries;
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("%1 %2").arg(QLatin1String(stems[i % stems.size()])).arg(i);
    const auto type = XRayEntityType(i % 3);
    entries.append({name.toLower(),
                    name,
                    type,
                    1 + i % 400,
                    name + QStringLiteral(" is first named here."),
                    {1 + i % 400, 2 + i % 400},
                    2});
  }
  return entries;
}

QList<StudyArtifact> xrayBenchArtifacts(int count) {
  QList<StudyArtifact> artifacts;
  for (int i = 0; i < count; ++i) {
    StudyArtifact artifact;
    artifact.id = QUuid::createUuid();
    artifact.documentID = QStringLiteral("bench");
    artifact.title = QStringLiteral("Process %1").arg(i);
    artifact.pageStart = i + 1;
    artifact.pageEnd = i + 3;
    artifact.createdAt = count - i;
    artifact.steps = {{QUuid::createUuid(), "First", "One.", {i + 1, "first step"}},
                      {QUuid::createUuid(), "Second", "Two.", {i + 2, "second step"}}};
    artifacts.append(artifact);
  }
  return artifacts;
}

// A store of the index and the artifacts, whose files go to a folder of the benchmark's own.
struct XRayBenchStore {
  XRayBenchStore() {
    previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    saveStudyArtifacts(xrayBenchArtifacts(50), QStringLiteral("bench"));
    store.loadArtifacts(QStringLiteral("bench"));
    store.applyCachedIndex(xrayBenchEntries(3000), 400);
  }
  ~XRayBenchStore() { qputenv("XDG_DATA_HOME", previousDataHome); }

  QTemporaryDir folder;
  QByteArray previousDataHome;
  XRayStore store;
};

std::unique_ptr<XRayPanelView> xrayBenchPanel(XRayStore& store) {
  auto panel = std::make_unique<XRayPanelView>(
      store, [](int) {}, [](const StudyArtifact&) {}, [](const StudyArtifactSuggestion&) {}, false, [] {}, [] {});
  panel->resize(panel->sizeHint());
  return panel;
}

// What a step ends with: the layout the change asked for, and the panel drawn.
void xrayBenchSettle(XRayPanelView& panel) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  panel.resize(panel.sizeHint());
  panel.sidebarList()->doItemsLayout();
  benchmark::DoNotOptimize(panel.grab());
}

void BM_XRayDockedPanelBuild(benchmark::State& state) {
  XRayBenchStore bench;
  for (auto _ : state) {
    auto panel = xrayBenchPanel(bench.store);
    xrayBenchSettle(*panel);
  }
  state.counters["rows"] = double(XRaySidebarRow::rowsOf(bench.store).size());
}
BENCHMARK(BM_XRayDockedPanelBuild)->Unit(benchmark::kMillisecond);

void BM_XRayDockedPanelQuerySwitch(benchmark::State& state) {
  XRayBenchStore bench;
  auto panel = xrayBenchPanel(bench.store);
  xrayBenchSettle(*panel);
  // Three switches: a narrow query, a broad one, and none.
  static const std::array<const char*, 3> queries{"calloway 1", "an", ""};
  std::size_t next = 0;
  for (auto _ : state) {
    bench.store.setFilterQuery(QLatin1String(queries[next++ % queries.size()]));
    xrayBenchSettle(*panel);
  }
}
BENCHMARK(BM_XRayDockedPanelQuerySwitch)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

/*
 * Measures how long the omnibar model takes to rebuild its results after the text changes. Each
 * benchmark feeds the model through callbacks that read local variables; an iteration stores the
 * next typed text in the captured string and calls refreshResults, which is the whole timed step.
 * One runs over generated recents and workspace files, the other over the outline of a real PDF
 * read beforehand.
 */
#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "omnibar/OmnibarModel.h"

#include <benchmark/benchmark.h>

// One keystroke of the omnibar, whose lists are rebuilt on every change of the text without a
// pause: the default mode with 500 recents loaded and a workspace of 5000 files (the typed word
// "eig", whose library search only starts its pause here), and "@" over the outline of the manual.
namespace {

// Builds 50 folders of 100 files, with paths such as chapter-3/notes-3-7.pdf. Every name has an
// "e" and none has an "i", so the typed "ei" and "eig" ask for letters that no name here offers.
QList<WorkspaceFileItem> omnibarBenchTree() {
  QList<WorkspaceFileItem> folders;
  for (int f = 0; f < 50; ++f) {
    WorkspaceFileItem folder;
    folder.kind = WorkspaceFileItem::Kind::folder;
    folder.name = QStringLiteral("chapter-%1").arg(f);
    for (int i = 0; i < 100; ++i) {
      WorkspaceFileItem file;
      file.kind = WorkspaceFileItem::Kind::pdf;
      file.name = QStringLiteral("notes-%1-%2.pdf").arg(f).arg(i);
      file.relativePath = folder.name + u'/' + file.name;
      file.url = QUrl::fromLocalFile(QStringLiteral("/space/") + file.relativePath);
      folder.children.append(file);
    }
    folders.append(folder);
  }
  return folders;
}

void BM_OmnibarDefaultKeystroke(benchmark::State& state) {
  // Nothing advances this clock, so a pause measured on it doesn't run out during the loop. It is
  // declared before the model and so outlives it, as do the captured locals.
  ManualClock clock;
  QString text;
  QList<LibraryItem> recents;
  for (int i = 0; i < 500; ++i) recents.append(LibraryItem::make("Doc", QStringLiteral("/docs/%1.pdf").arg(i)));
  const QList<WorkspaceFileItem> tree = omnibarBenchTree();
  OmnibarRuntime runtime;
  runtime.commandText = [&text] { return text; };
  runtime.workspaceFiles = [&tree] { return tree; };
  runtime.libraryFolders = [] { return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/usr/share/doc"))}; };
  // mid() cuts short at the end of the list: offset 480 with limit 50 returns the last 20, and
  // offset 500 returns none.
  runtime.loadRecentLibraryItems = [&recents](int limit, int offset) { return recents.mid(offset, limit); };
  OmnibarModel model(runtime);
  model.setClock(&clock);
  auto appearing = model.appear();
  // Loads page after page until the model reports no more, so that the timed loop works on the
  // full list of recents.
  while (model.hasMoreRecents()) {
    QCoreApplication::processEvents();
    auto more = model.loadMoreRecents();
    QCoreApplication::processEvents();
  }
  const QStringList typed = {"", "e", "ei", "eig"};
  qsizetype rows = 0;
  int i = 0;
  for (auto _ : state) {
    // Goes round the four texts, so the fifth iteration returns from "eig" to the empty text; the
    // reported time is a mean over all four lengths.
    text = typed[i++ % typed.size()];
    model.refreshResults();
    rows = model.results().size();
  }
  model.cancelOpenSearch();
  state.counters["recents"] = double(model.recentItems().size());
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OmnibarDefaultKeystroke)->Unit(benchmark::kMicrosecond);

void BM_OmnibarStructureKeystrokeOnTheManual(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const auto driver = PDFDriver::open(benchPdf());
  if (!driver) {
    state.SkipWithError("the manual did not open");
    return;
  }
  const QList<Section> sections = (*driver)->outlineSections();
  QString text;
  OmnibarRuntime runtime;
  runtime.commandText = [&text] { return text; };
  // Returned by value, but QList shares its data implicitly, so handing over the outline costs a
  // reference count and not a copy of the sections.
  runtime.documentSections = [&sections] { return sections; };
  OmnibarModel model(runtime);
  const QStringList typed = {"@", "@e", "@ei", "@eig"};
  int i = 0;
  for (auto _ : state) {
    text = typed[i++ % typed.size()];
    model.refreshResults();
    benchmark::DoNotOptimize(model.results());
  }
  state.counters["sections"] = double(sections.size());
}
BENCHMARK(BM_OmnibarStructureKeystrokeOnTheManual)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "commands/CommandRouter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The command suggestions as the omnibar asks for them: once per keystroke while a command line
// is typed, and for ":open " over a large launch folder, of which only the first 160 entries are
// looked at.
namespace {
void BM_CommandSuggestionsPerKeystroke(benchmark::State& state) {
  const CommandRouter router;
  const QString line = QStringLiteral(":quiz --source pa");
  for (auto _ : state) {
    for (qsizetype length = 1; length <= line.size(); ++length) {
      const QList<CommandPaletteItem> shown = router.suggestions(line.left(length), 12);
      benchmark::DoNotOptimize(shown);
    }
  }
  // One iteration types the whole line, one call per keystroke.
  state.counters["keystrokes"] = double(line.size());
  state.counters["keystrokes_per_s"] =
      benchmark::Counter(double(line.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CommandSuggestionsPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_CommandSuggestionsOpenLargeFolder(benchmark::State& state) {
  QTemporaryDir folder;
  const char* extensions[] = {"pdf", "md", "txt", "xyz", "py"};
  for (int i = 0; i < 5000; ++i) {
    const QString name = QStringLiteral("entry-%1").arg(i, 4, 10, QLatin1Char('0'));
    if (i % 10 == 0) {
      QDir(folder.path()).mkdir(name);
    } else {
      QFile file(folder.filePath(name + u'.' + QLatin1String(extensions[i % 5])));
      if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the folder");
    }
  }
  const QByteArray previous = qgetenv("TARNWICK_LAUNCH_CWD");
  qputenv("TARNWICK_LAUNCH_CWD", folder.path().toUtf8());
  const CommandRouter router;
  qsizetype shown = 0;
  for (auto _ : state) {
    const QList<CommandPaletteItem> rows = router.suggestions(QStringLiteral(":open "), 12);
    shown = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(shown);
  qputenv("TARNWICK_LAUNCH_CWD", previous);
}
BENCHMARK(BM_CommandSuggestionsOpenLargeFolder)->Unit(benchmark::kMicrosecond);
}  // namespace

#include "viewer/OutlineRows.h"

#include <benchmark/benchmark.h>

#include <array>

// One keystroke in the outline filter of a document with 20 000 sections: the three-letter query
// over every title, and the first 250 rows of what matches. Budget: 5 ms.
namespace {
QList<Section> generatedOutline(int count) {
  static const std::array<const char*, 8> words{"Introduction", "Methods",     "Eigenvalue problems", "Results",
                                                "Discussion",   "Appendix on", "Linear algebra",      "Interpolation"};
  QList<Section> sections;
  sections.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QString title = QStringLiteral("%1.%2 %3 %4").arg(i / 40 + 1).arg(i % 40 + 1).arg(words[i % 8]).arg(i);
    sections.append(Section::make(title, i / 10, 1 + i % 3));
  }
  return sections;
}

void BM_OutlineFilterKeystroke(benchmark::State& state) {
  const OutlineRows outline(generatedOutline(20000));
  qsizetype shown = 0;
  for (auto _ : state) {
    const QList<OutlineRow> rows =
        OutlineRows::displayed(outline.filtered(QStringLiteral("lin")), OutlineRows::pageSize);
    shown = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(shown);
}
BENCHMARK(BM_OutlineFilterKeystroke)->Unit(benchmark::kMillisecond);
}  // namespace

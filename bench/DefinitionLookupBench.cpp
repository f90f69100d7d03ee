#include "BenchPdf.h"
#include "shell/LocalDefinitionLookup.h"

#include <QStringList>

// The worst case of a document definition: a term the manual never defines, so all six forms
// and all three patterns scan the whole joined text.
static void BM_DocumentDefinitionMiss(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  auto document = PdfDocument::open(benchPdf());
  if (!document) return state.SkipWithError(document.error().message.toUtf8().constData());
  QStringList pages;
  for (int i = 0; i < document->pageCount(); ++i) pages.append(document->pageText(i).value_or(QString()));
  const QString text = pages.join(u'\n');
  const QString term = QStringLiteral("zyxQuaternities");
  if (LocalDefinitionLookup::candidateTerms(term).size() != 6) return state.SkipWithError("term lost its six forms");
  for (auto _ : state) benchmark::DoNotOptimize(LocalDefinitionLookup::documentDefinition(term, text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_DocumentDefinitionMiss)->Unit(benchmark::kMillisecond)->Iterations(3);

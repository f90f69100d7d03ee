#include "BenchPdf.h"

#include <QFileInfo>

#include <algorithm>

QString benchPdf() {
  return qEnvironmentVariableIsSet("TARNWICK_BENCH_PDF") ? qEnvironmentVariable("TARNWICK_BENCH_PDF")
                                                         : QStringLiteral("/usr/share/doc/octave/octave.pdf");
}

bool benchPdfPresent(benchmark::State& state) {
  if (QFileInfo::exists(benchPdf())) return true;
  state.SkipWithError("octave.pdf is missing: install the Debian package octave-doc");
  return false;
}

std::optional<DensePage> benchDensePage(benchmark::State& state) {
  if (!benchPdfPresent(state)) return std::nullopt;
  auto document = PdfDocument::open(benchPdf());
  if (!document) {
    state.SkipWithError(document.error().message.toUtf8().constData());
    return std::nullopt;
  }
  std::optional<DensePage> densest;
  for (int i = 0; i < std::min(document->pageCount(), 300); ++i) {
    auto page = document->page(i);
    auto text = page ? page->textWithCharacters() : Result<PdfPageText>(fail(QStringLiteral("no page")));
    if (text && (!densest || text->text.size() > densest->text.text.size())) densest = DensePage{*document, i, *text};
  }
  if (!densest) state.SkipWithError("no page of the manual has text");
  return densest;
}

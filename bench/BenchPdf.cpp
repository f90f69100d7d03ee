#include "BenchPdf.h"

#include <QFileInfo>

QString benchPdf() {
  return qEnvironmentVariableIsSet("TARNWICK_BENCH_PDF") ? qEnvironmentVariable("TARNWICK_BENCH_PDF")
                                                         : QStringLiteral("/usr/share/doc/octave/octave.pdf");
}

bool benchPdfPresent(benchmark::State& state) {
  if (QFileInfo::exists(benchPdf())) return true;
  state.SkipWithError("octave.pdf is missing: install the Debian package octave-doc");
  return false;
}

#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPageText.h"

#include <QString>

#include <optional>

#include <benchmark/benchmark.h>

// The long manual the PDF benchmarks read: octave-doc's, or the file TARNWICK_BENCH_PDF names.
QString benchPdf();
// True when that file is there; otherwise the benchmark is skipped, naming the package to install.
bool benchPdfPresent(benchmark::State& state);

// The page with the most text among the manual's first 300, with its text and character boxes.
struct DensePage {
  PdfDocument document;
  int index = 0;
  PdfPageText text;
};
// None (and the benchmark skipped) without the manual.
std::optional<DensePage> benchDensePage(benchmark::State& state);

#pragma once

#include <QString>

#include <benchmark/benchmark.h>

// The long manual the PDF benchmarks read: octave-doc's, or the file TARNWICK_BENCH_PDF names.
QString benchPdf();
// True when that file is there; otherwise the benchmark is skipped, naming the package to install.
bool benchPdfPresent(benchmark::State& state);

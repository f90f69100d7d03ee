#include <QCoreApplication>

#include <benchmark/benchmark.h>

// One main for every benchmark in this folder; a core application for code that needs Qt's event system.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

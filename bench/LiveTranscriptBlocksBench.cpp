#include "live/records/LiveTranscriptBlock.h"

#include <QList>

#include <benchmark/benchmark.h>

namespace {

// Two hours of speech at one segment a second, each a short sentence, as the live engine writes them.
QList<LiveTranscriptSegment> twoHoursOfSegments() {
  QList<LiveTranscriptSegment> segments;
  segments.reserve(7200);
  for (qint64 second = 0; second < 7200; ++second) {
    segments.append(
        LiveTranscriptSegment(QUuid::createUuid(), second * 1000, second * 1000 + 950,
                              QStringLiteral("and the second term of the series %1 converges").arg(second)));
  }
  return segments;
}

// The store regroups every segment on each change, on the main thread.
void BM_LiveTranscriptBlocksOfTwoHours(benchmark::State& state) {
  const QList<LiveTranscriptSegment> segments = twoHoursOfSegments();
  for (auto _ : state) {
    QList<LiveTranscriptBlock> blocks = LiveTranscriptBlock::blocks(segments, LiveTranscriptBlock::displayWindowMs);
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(LiveTranscriptBlock::blocks(segments, LiveTranscriptBlock::displayWindowMs).size());
}
BENCHMARK(BM_LiveTranscriptBlocksOfTwoHours)->Unit(benchmark::kMillisecond);

// What the copy button puts on the clipboard for the same session.
void BM_LiveTranscriptTextOfTwoHours(benchmark::State& state) {
  const QList<LiveTranscriptSegment> segments = twoHoursOfSegments();
  for (auto _ : state) {
    QString text = LiveTranscriptBlock::transcriptText(segments, QStringLiteral("words still coming"), 7200000);
    benchmark::DoNotOptimize(text);
  }
  state.counters["characters"] = double(LiveTranscriptBlock::transcriptText(segments, std::nullopt, 0).size());
}
BENCHMARK(BM_LiveTranscriptTextOfTwoHours)->Unit(benchmark::kMillisecond);

}  // namespace

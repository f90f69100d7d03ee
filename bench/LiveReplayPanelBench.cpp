#include "live/LiveModeStore.h"
#include "live/views/LiveReplaySection.h"
#include "live/views/LiveReplayTranscriptList.h"

#include <QCoreApplication>
#include <QList>

#include <benchmark/benchmark.h>

namespace {

// A saved two-hour session at one segment a second, as the live engine writes them.
LoadedLiveSession twoHourReplay() {
  LoadedLiveSession session;
  session.folder = QUrl::fromLocalFile(QStringLiteral("/sessions/two-hours"));
  session.manifest.id = QStringLiteral("two-hours");
  session.manifest.documentTitle = QStringLiteral("Analysis lecture");
  session.manifest.durationMs = 7'200'000;
  session.segments.reserve(7200);
  for (qint64 second = 0; second < 7200; ++second) {
    session.segments.append(
        LiveTranscriptSegment(QUuid::createUuid(), second * 1000, second * 1000 + 950,
                              QStringLiteral("and the second term of the series %1 converges").arg(second)));
  }
  return session;
}

void settleReplayPanel() {
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
}

// Opening the review of the session: the scrubber, its 1440 blocks (rows for the first batch)
// and the passages column, shown and laid out.
void BM_LiveReplayReviewOpensTwoHours(benchmark::State& state) {
  LiveModeStore store;
  const LoadedLiveSession session = twoHourReplay();
  for (auto _ : state) {
    store.setReplaySession(std::nullopt);
    LiveReplaySection review(store, {}, true);
    review.resize(900, 700);
    review.show();
    store.setReplaySession(session);
    settleReplayPanel();
    benchmark::DoNotOptimize(review.transcriptList());
  }
}
BENCHMARK(BM_LiveReplayReviewOpensTwoHours)->Unit(benchmark::kMillisecond);

// One tick of playback, ten a second: the slider, the time, the highlight; every tenth tick
// reaches another segment, whose block the list glides to.
void BM_LiveReplayPlaybackTickTwoHours(benchmark::State& state) {
  LiveModeStore store;
  LiveReplaySection review(store, {}, true);
  review.resize(900, 700);
  review.show();
  store.setReplaySession(twoHourReplay());
  settleReplayPanel();
  // Halfway, where the list holds many rows; the rows down to there are made before timing.
  qint64 position = 3'600'000;
  store.setReplayPositionMs(position);
  settleReplayPanel();
  for (auto _ : state) {
    position = position >= 7'000'000 ? 3'600'000 : position + 100;
    store.setReplayPositionMs(position);
    QCoreApplication::processEvents();
    review.transcriptList()->finishScrolling();
  }
  state.counters["rows made"] = double(review.transcriptList()->rows().size());
}
BENCHMARK(BM_LiveReplayPlaybackTickTwoHours)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Times two steps of preparing narration, splitting a chapter into located chunks and normalising
 * each chunk for speech. Both benchmarks read the PDF text before their timed loop, so its cost
 * stays out of the figures, and both pass their chunk count to one helper that turns it into
 * rates.
 */
#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "narration/VoiceNarrator.h"
#include "narration/speech/NarrationTextChunker.h"

#include <benchmark/benchmark.h>

// Preparing a chapter for Kokoro narration: the readable text of chapter 4 of the Octave manual
// ("Numeric Data Types", PDF pages 67-86, 20 pages of prose, tables and code), cut into chunks of
// 280 units and each chunk made speakable.
namespace {
// An empty result tells the caller to return before its loop; a failed open or an empty chapter
// has set the skip message by then.
QString chapterText(benchmark::State& state) {
  if (!benchPdfPresent(state)) return {};
  const auto driver = PDFDriver::open(benchPdf());
  if (!driver) {
    state.SkipWithError(driver.error().message.toUtf8().constData());
    return {};
  }
  // Zero-based and inclusive at both ends: 66 to 85 covers the 20 pages numbered 67 to 86.
  const QString text = (*driver)->readableText(66, 85);
  if (text.isEmpty()) state.SkipWithError("the chapter has no text");
  return text;
}

void countChunks(benchmark::State& state, const QString& text, qsizetype chunks) {
  state.counters["chunks"] = double(chunks);
  // The count belongs to one iteration; the flag multiplies it by the iterations and divides by
  // the measured time, so 200 chunks over 10 iterations in 2 s give 1000 per second.
  state.counters["chunks_per_s"] = benchmark::Counter(double(chunks), benchmark::Counter::kIsIterationInvariantRate);
  // Wants the total over all iterations; a QString holds UTF-16, two bytes per unit.
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
}  // namespace

static void BM_LocatedChunksChapter(benchmark::State& state) {
  const QString text = chapterText(state);
  if (text.isEmpty()) return;
  qsizetype chunks = 0;
  for (auto _ : state) {
    chunks = NarrationTextChunker::locatedChunks(text, VoiceNarrator::kokoroChunkLength).size();
    benchmark::DoNotOptimize(chunks);
  }
  countChunks(state, text, chunks);
}
BENCHMARK(BM_LocatedChunksChapter)->Unit(benchmark::kMillisecond);

static void BM_NormalizeForSpeechChapterChunks(benchmark::State& state) {
  const QString text = chapterText(state);
  if (text.isEmpty()) return;
  // Cut once, outside the loop, so that only the normalising is timed.
  const QStringList chunks = NarrationTextChunker::chunks(text, VoiceNarrator::kokoroChunkLength);
  for (auto _ : state) {
    qsizetype spoken = 0;
    for (const QString& chunk : chunks) spoken += VoiceNarrator::normalizeForSpeech(chunk).size();
    benchmark::DoNotOptimize(spoken);
  }
  countChunks(state, text, chunks.size());
}
BENCHMARK(BM_NormalizeForSpeechChapterChunks)->Unit(benchmark::kMillisecond);

#include "model_service/ModelServicePaths.h"
#include "model_service/PrivateWorkFolders.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceAudioEngineTransport.h"
#include "narration/VoiceNarrator.h"
#include "platform/audio/FakeAudioOutput.h"
#include "platform/audio/SegmentPlayer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

constexpr int speechSeconds = 60;

// A private folder for one benchmark's files, removed afterwards.
class WorkFolder {
 public:
  WorkFolder() : path_(PrivateWorkFolders::create(QStringLiteral("tarnwick-bench-")).value_or(QString())) {}
  ~WorkFolder() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
  }
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// About 65 s of Flite speech at 24000 Hz from the local model service (built beside the
// benchmarks); empty when the service cannot make it.
QString speechFile(const WorkFolder& folder, benchmark::State& state) {
  QString text;
  for (int i = 0; i < 8; ++i) {
    text += QStringLiteral(
        "Reading a long chapter aloud takes patience, and a listener follows better when the voice keeps a "
        "steady pace. The narrator reads each sentence, pauses briefly at every full stop, and carries on "
        "with the next paragraph. ");
  }
  TarnwickModelServiceClient client;
  const QString path = folder.path() + QStringLiteral("/speech.wav");
  const auto made = QCoro::waitFor(client.synthesizeKokoro(text, QStringLiteral("af_heart"), 1.0f, path));
  client.stopService();
  if (!made) {
    state.SkipWithError(("no speech from the model service: " + made.error().message).toUtf8().constData());
    return {};
  }
  return path;
}

// A short silent 16-bit mono WAV at 24000 Hz.
bool writeSilentWav(const QString& path, int frames) {
  QByteArray bytes("RIFF....WAVEfmt ");
  auto put32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
  auto put16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
  put32(16);
  put16(1);
  put16(1);
  put32(24000);
  put32(48000);
  put16(2);
  put16(16);
  bytes.append("data");
  put32(quint32(frames * 2));
  bytes.append(QByteArray(frames * 2, '\0'));
  qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// Narration at rate 1.5: 60 s of 22050 Hz speech decoded, resampled to 24000 Hz and time-stretched,
// pulled as fast as the player makes it. realtime_factor: seconds of speech per second of work.
static void BM_SpeechThroughThePlayerAtRate15(benchmark::State& state) {
  const WorkFolder folder;
  if (folder.path().isEmpty()) {
    state.SkipWithError("no private work folder");
    return;
  }
  const QString speech = speechFile(folder, state);
  if (speech.isEmpty()) return;
  for (auto _ : state) {
    auto reader = AudioFileReader::open(speech);
    if (!reader || (*reader)->frames() < qint64(speechSeconds) * (*reader)->sampleRate()) {
      state.SkipWithError("the speech is shorter than a minute");
      return;
    }
    const qint64 frames = qint64(speechSeconds) * (*reader)->sampleRate();
    FakeAudioOutput output;
    (void)output.start();
    SegmentPlayer player(output);
    player.setRate(1.5f);
    player.schedule({std::move(*reader), 0, frames, {}});
    player.play();
    while (player.pendingCount() > 0) benchmark::DoNotOptimize(output.pull(480));
  }
  state.counters["realtime_factor"] = benchmark::Counter(speechSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SpeechThroughThePlayerAtRate15)->Unit(benchmark::kMillisecond);

// The position query of every progress tick with 2000 chunks appended: one clock reading and a sum.
static void BM_TransportPositionOver2000Chunks(benchmark::State& state) {
  const WorkFolder folder;
  const QString chunk = folder.path() + QStringLiteral("/chunk.wav");
  if (folder.path().isEmpty() || !writeSilentWav(chunk, 240)) {
    state.SkipWithError("could not write the chunk");
    return;
  }
  VoiceAudioEngineTransport transport(std::make_unique<FakeAudioOutput>());
  for (int i = 0; i < 2000; ++i) {
    if (!transport.append(chunk)) {
      state.SkipWithError("append failed");
      return;
    }
  }
  (void)transport.play();
  for (auto _ : state) benchmark::DoNotOptimize(transport.currentTime());
  state.counters["chunks"] = double(transport.chunkCount());
}
BENCHMARK(BM_TransportPositionOver2000Chunks);

namespace {
constexpr int narratorChunks = 2000;

// A saved narration of 2000 short chunks over 200 pages with its sync map, loaded and playing
// near its end, where the walks over the chunks are longest. False when it could not be made.
bool loadLongNarration(VoiceNarrator& narrator, const WorkFolder& folder) {
  if (folder.path().isEmpty()) return false;
  QJsonArray chars, pages;
  for (int i = 0; i < narratorChunks; ++i) {
    if (!writeSilentWav(folder.path() + QStringLiteral("/chunk-%1.wav").arg(i, 4, 10, QLatin1Char('0')), 240)) {
      return false;
    }
    chars.append(120);
    pages.append(1 + i / 10);
  }
  QFile sync(folder.path() + QStringLiteral("/sync.json"));
  const QByteArray json =
      QJsonDocument(QJsonObject{{"synthesisVersion", 7}, {"chunkChars", chars}, {"chunkPages", pages}}).toJson();
  if (!sync.open(QIODevice::WriteOnly) || sync.write(json) != json.size()) return false;
  sync.close();
  if (!narrator.loadSavedNarration(folder.path(), QStringLiteral("Long"), std::nullopt, 1, 200, std::nullopt, 1.0f,
                                   false)) {
    return false;
  }
  narrator.seekToFraction(0.999);
  narrator.togglePlayPause();
  return narrator.chunkDurations().size() == size_t(narratorChunks);
}
}  // namespace

// One progress tick with 2000 chunks loaded: the transport's clock, the walk to the playing chunk
// and one published snapshot, run by the timer of a manual clock moved 0.25 s per iteration. Its
// budget is the probe's 16.67 ms for "audio_work".
static void BM_NarratorProgressTickOver2000Chunks(benchmark::State& state) {
  const WorkFolder folder;
  ManualClock clock;
  VoiceNarrator narrator(std::make_unique<FakeAudioOutput>(), &clock);
  int published = 0;
  narrator.onUpdate = [&published](const VoicePlaybackSnapshot&) { ++published; };
  if (!loadLongNarration(narrator, folder)) {
    state.SkipWithError("could not load the narration");
    return;
  }
  const int before = published;
  for (auto _ : state) clock.advance(VoiceNarrator::progressInterval);
  if (published - before != int(state.iterations())) state.SkipWithError("a tick did not publish");
  state.counters["chunks"] = double(narrator.chunkDurations().size());
}
BENCHMARK(BM_NarratorProgressTickOver2000Chunks)->Unit(benchmark::kMicrosecond);

// The read-along highlight's query with 2000 chunks loaded, near the end.
static void BM_NarratorPagePositionOver2000Chunks(benchmark::State& state) {
  const WorkFolder folder;
  VoiceNarrator narrator(std::make_unique<FakeAudioOutput>());
  if (!loadLongNarration(narrator, folder)) {
    state.SkipWithError("could not load the narration");
    return;
  }
  if (!narrator.currentPagePosition()) {
    state.SkipWithError("no page position");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(narrator.currentPagePosition());
}
BENCHMARK(BM_NarratorPagePositionOver2000Chunks)->Unit(benchmark::kMicrosecond);

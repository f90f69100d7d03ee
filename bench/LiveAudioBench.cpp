#include "BenchBusyLoops.h"
#include "BenchMemory.h"
#include "live/LiveCaptureInputs.h"
#include "live_core/PendingAudioMix.h"
#include "live_core/PendingChunks.h"
#include "live_core/SessionAudioExport.h"
#include "live_core/VeskLiveAudioMixdown.h"
#include "model_service/PrivateWorkFolders.h"
#include "platform/audio/AacFileWriter.h"
#include "platform/audio/PulseCapture.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

// 4096 stereo frames at 48 kHz, as a capture thread hands them over.
CapturedAudio captureBuffer() {
  CapturedAudio buffer{.format = CapturedAudio::SampleFormat::float32,
                       .sampleRate = 48000,
                       .channelCount = 2,
                       .frameLength = 4096,
                       .planes = {}};
  for (int c = 0; c < 2; ++c) {
    std::vector<float> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(std::sin(0.05 * double(i + size_t(c))));
    QByteArray bytes(qsizetype(samples.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), samples.data(), size_t(bytes.size()));
    buffer.planes.append(bytes);
  }
  return buffer;
}

// Two capture threads append while the first also drains now and then, as the loop does.
void BM_PendingChunksTwoThreadAppend(benchmark::State& state) {
  static PendingChunks queue([] { return 0.0; });
  const CapturedAudio buffer = captureBuffer();
  qint64 appended = 0;
  for (auto _ : state) {
    queue.append(buffer);
    if (state.thread_index() == 0 && ++appended % 16 == 0) benchmark::DoNotOptimize(queue.drain());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PendingChunksTwoThreadAppend)->Threads(2)->UseRealTime();

// Mono chunks of `chunkFrames` at 48 kHz covering `seconds` up to `end`, as the capture threads
// queue them.
std::vector<AudioChunk> queuedChunks(double seconds, double end, qint64 chunkFrames) {
  std::vector<AudioChunk> chunks;
  const auto count = qint64(seconds * 48000 / double(chunkFrames));
  for (qint64 i = 0; i < count; ++i) {
    AudioChunk chunk{
        .sampleRate = 48000, .channels = {}, .capturedAtUptime = end - double((count - 1 - i) * chunkFrames) / 48000};
    std::vector<float> samples(static_cast<size_t>(chunkFrames));
    for (size_t f = 0; f < samples.size(); ++f) samples[f] = float(std::sin(0.05 * double(f + size_t(i))));
    chunk.channels.push_back(std::move(samples));
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

// One transcription cycle: 0.8 s of microphone and 0.8 s of device audio, interleaved, mixed
// down to one 16 kHz buffer.
void BM_MixPendingAudioOneCycle(benchmark::State& state) {
  const std::vector<AudioChunk> microphone = queuedChunks(0.8, 100.8, 1024);
  const std::vector<AudioChunk> device = queuedChunks(0.8, 100.79, 960);
  std::vector<AudioChunk> chunks;
  for (size_t i = 0; i < std::max(microphone.size(), device.size()); ++i) {
    if (i < microphone.size()) chunks.push_back(microphone[i]);
    if (i < device.size()) chunks.push_back(device[i]);
  }
  for (auto _ : state) benchmark::DoNotOptimize(mixPendingAudio(chunks, 100.0, 16000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixPendingAudioOneCycle)->Unit(benchmark::kMicrosecond);

// A stalled transcriber's backlog: 45 s queued, of which only the last 30 s are mixed.
void BM_MixPendingAudioThirtySecondCap(benchmark::State& state) {
  const std::vector<AudioChunk> chunks = queuedChunks(45, 145, 4096);
  for (auto _ : state) benchmark::DoNotOptimize(mixPendingAudio(chunks, std::nullopt, 16000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixPendingAudioThirtySecondCap)->Unit(benchmark::kMillisecond);

// The catch-up after a stall, with eight busy loops holding the cores: what the window waited for
// when the mix ran on the main thread. Reports the main thread's share now that a worker mixes it
// (handing the chunks over) beside the mix's own time.
void BM_CatchUpMixWhileEightProcessesAreBusy(benchmark::State& state) {
  const std::vector<AudioChunk> backlog = queuedChunks(45, 145, 4096);
  const BenchBusyLoops busy(8);
  double mainThreadMs = 0;
  double mixMs = 0;
  for (auto _ : state) {
    std::vector<AudioChunk> chunks = backlog;
    QElapsedTimer timer;
    timer.start();
    QFuture<std::optional<MixedAudio>> mixing =
        QtConcurrent::run([drained = std::move(chunks)] { return mixPendingAudio(drained, std::nullopt, 16000); });
    mainThreadMs = double(timer.nsecsElapsed()) / 1e6;
    mixing.waitForFinished();
    mixMs = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(mixing.result());
  }
  state.counters["busyProcesses"] = busy.running();
  state.counters["main_thread_ms"] = mainThreadMs;
  state.counters["mix_ms"] = mixMs;
}
BENCHMARK(BM_CatchUpMixWhileEightProcessesAreBusy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Starting device audio on the running sound server (its default output's monitor), with eight
// busy loops: the main thread's share (until the start waits on its worker) beside the whole start.
void BM_DeviceAudioStartWhileEightProcessesAreBusy(benchmark::State& state) {
  auto backend = std::make_shared<PulseCapture>(QStringLiteral("Tarnwick bench"));
  if (!backend->defaultSinkName()) {
    state.SkipWithError("no sound server with an output to capture");
    return;
  }
  const auto folder = PrivateWorkFolders::create(QStringLiteral("tarnwick-bench-"));
  if (!folder) {
    state.SkipWithError("no work folder");
    return;
  }
  const BenchBusyLoops busy(8);
  auto input = makeDeviceAudioInput(backend, [] { return 0.0; });
  double mainThreadMs = 0;
  double startMs = 0;
  int n = 0;
  for (auto _ : state) {
    const QUrl part = QUrl::fromLocalFile(*folder + QStringLiteral("/device-%1.m4a").arg(n++));
    QElapsedTimer timer;
    timer.start();
    auto starting = input->start(part);
    mainThreadMs = double(timer.nsecsElapsed()) / 1e6;
    const Result<void> started = QCoro::waitFor(std::move(starting));
    startMs = double(timer.nsecsElapsed()) / 1e6;
    input->stop();
    if (!started) {
      state.SkipWithError(started.error().message.toUtf8().constData());
      break;
    }
  }
  state.counters["busyProcesses"] = busy.running();
  state.counters["main_thread_ms"] = mainThreadMs;
  state.counters["start_ms"] = startMs;
  QDir(*folder).removeRecursively();
}
BENCHMARK(BM_DeviceAudioStartWhileEightProcessesAreBusy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

bool writeTonePart(const QString& path, int channels, double frequency, int seconds) {
  auto writer = AacFileWriter::create(path, 48000, channels);
  if (!writer) return false;
  std::vector<float> piece(size_t(4096 * channels));
  for (qint64 start = 0; start < qint64(seconds) * 48000; start += 4096) {
    for (qint64 f = 0; f < 4096; ++f) {
      const auto value = float(0.4 * std::sin(2 * std::numbers::pi * frequency * double(start + f) / 48000));
      for (int c = 0; c < channels; ++c) piece[size_t(f * channels + c)] = value;
    }
    if (!(*writer)->write(piece.data(), 4096)) return false;
  }
  return bool((*writer)->close());
}

// A ten-minute session in a new work folder: the microphone (mono) from 0 and device audio
// (stereo) from 2 s, both 48 kHz. Skips the benchmark and gives nothing when it cannot be made.
struct TenMinuteSession {
  QString folder;
  QString microphone;
  QString device;
};

std::optional<TenMinuteSession> makeTenMinuteSession(benchmark::State& state) {
  const auto folder = PrivateWorkFolders::create(QStringLiteral("tarnwick-bench-"));
  if (!folder) {
    state.SkipWithError("no work folder");
    return std::nullopt;
  }
  TenMinuteSession session{*folder, *folder + QStringLiteral("/mic.m4a"), *folder + QStringLiteral("/device.m4a")};
  if (!writeTonePart(session.microphone, 1, 440, 600) || !writeTonePart(session.device, 2, 1000, 598)) {
    state.SkipWithError("parts could not be written");
    QDir(*folder).removeRecursively();
    return std::nullopt;
  }
  return session;
}

// A ten-minute session: the microphone (mono) from 0 and device audio (stereo) from 2 s, both
// 48 kHz, joined into one file. Reports the growth of the peak resident memory during the join.
void BM_JoinTenMinuteSession(benchmark::State& state) {
  const auto session = makeTenMinuteSession(state);
  if (!session) return;
  const QString& microphone = session->microphone;
  const QString& device = session->device;
  const QString& folder = session->folder;
  const QList<RecordedAudioPart> parts{{QUrl::fromLocalFile(microphone), 0}, {QUrl::fromLocalFile(device), 2000}};
  const QUrl output = QUrl::fromLocalFile(folder + QStringLiteral("/audio.m4a"));
  qint64 growthKiB = 0;
  for (auto _ : state) {
    resetPeakResident();
    const qint64 before = peakResidentKiB();
    const auto joined = exportSessionAudio(parts, output);
    growthKiB = std::max(growthKiB, peakResidentKiB() - before);
    if (!joined) state.SkipWithError(joined.error().message.toUtf8().constData());
  }
  state.counters["peak_growth_MiB"] = double(growthKiB) / 1024.0;
  QDir(folder).removeRecursively();
}
BENCHMARK(BM_JoinTenMinuteSession)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same ten-minute session mixed down once into the float mono session mix. Reports the growth
// of the peak resident memory during the render.
void BM_MixdownTenMinuteSession(benchmark::State& state) {
  const auto session = makeTenMinuteSession(state);
  if (!session) return;
  const QString& microphone = session->microphone;
  const QString& device = session->device;
  const QString& folder = session->folder;
  const QList<VeskLiveAudioMixdown::Part> parts{{QUrl::fromLocalFile(microphone), 0},
                                                {QUrl::fromLocalFile(device), 2000}};
  const QUrl output = QUrl::fromLocalFile(folder + QStringLiteral("/") + VeskLiveAudioMixdown::fileName);
  qint64 growthKiB = 0;
  for (auto _ : state) {
    resetPeakResident();
    const qint64 before = peakResidentKiB();
    const auto mixed = VeskLiveAudioMixdown::render(parts, output);
    growthKiB = std::max(growthKiB, peakResidentKiB() - before);
    if (!mixed) state.SkipWithError(mixed.error().message.toUtf8().constData());
  }
  state.counters["peak_growth_MiB"] = double(growthKiB) / 1024.0;
  QDir(folder).removeRecursively();
}
BENCHMARK(BM_MixdownTenMinuteSession)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

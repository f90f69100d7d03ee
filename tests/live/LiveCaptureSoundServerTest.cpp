/*
 * Runs both capture recorders against a real PulseAudio daemon that the fixture starts with the
 * devices in script. Audio goes from the daemon through PulseCapture to a recorder, which writes a
 * file and reports buffers. The tests then switch the default device with pactl, wait for the
 * rolled part and decode what was written. Waits poll for a condition, such as a number of frames,
 * and tones are checked with tolerances, since a live server keeps no exact timing.
 */
#include "live/LiveAudioRecorder.h"
#include "live_core/SystemAudioRecorder.h"

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/PulseCapture.h"
#include "support/AudioSignals.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

// Two sinks of different formats and two sine sources of different rates stand in for the
// computer's outputs and microphones. The sines have a whole number of samples a period, so their
// frequency is exact at their rate.
const QString script = QStringLiteral(
    "load-module module-null-sink sink_name=speakers rate=48000 channels=2\n"
    "load-module module-null-sink sink_name=other rate=44100 channels=1\n"
    "load-module module-sine-source source_name=sine rate=48000 frequency=480\n"
    "load-module module-sine-source source_name=sine_low rate=22050 frequency=441\n"
    "set-default-sink speakers\n"
    "set-default-source sine\n");

// Seconds on the steady clock, which does not jump when the system time is set, so stamps never
// run backwards.
double mediaNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Returns the first channel alone. Samples are interleaved, so with two channels frames 0, 1 and 2
// sit at indices 0, 2 and 4. A file that cannot be opened or read gives an empty vector, which the
// callers' size checks catch.
std::vector<float> decodeMono(const QUrl& url) {
  auto reader = AudioFileReader::open(url.toLocalFile());
  if (!reader) return {};
  const int channels = (*reader)->channels();
  std::vector<float> frames(size_t((*reader)->frames() * channels));
  auto read = (*reader)->read(0, frames.data(), (*reader)->frames());
  std::vector<float> mono;
  for (qint64 f = 0; f < (read ? *read : 0); ++f) mono.push_back(frames[size_t(f * channels)]);
  return mono;
}

// The sine is there and nothing else is: a loaded server may leave gaps in a source's stream, so
// its strength is measured against a frequency it does not hold rather than by exact crossings.
void expectTone(std::span<const float> samples, int rate, double frequency) {
  const double present = AudioSignals::toneAmplitude(samples, rate, frequency);
  // For 480 Hz this looks at 768 Hz, which is no multiple of the tone and so misses its harmonics.
  const double absent = AudioSignals::toneAmplitude(samples, rate, frequency * 1.6);
  EXPECT_GT(present, 0.02);
  EXPECT_GT(present, 5 * absent);
  EXPECT_NEAR(AudioSignals::dominantFrequency(samples, rate), frequency, frequency * 0.05);
}

class LiveCaptureSoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseAudioDaemon::installed() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
      // A skip in SetUp also keeps the test body from running.
      GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/setup installs them)";
    }
    const auto started = daemon.start(script);
    ASSERT_TRUE(started) << started.error().message.toStdString();
    backend = std::make_shared<PulseCapture>();
  }

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

  // Members are destroyed in reverse order, so the fixture lets go of the backend before the
  // daemon goes.
  PulseAudioDaemon daemon;
  QTemporaryDir folder;
  std::shared_ptr<PulseCapture> backend;
};

TEST_F(LiveCaptureSoundServerTest, MicrophoneRecordsTheSineAndRollsOnANewDefaultSourceRate) {
  LiveAudioRecorder recorder(backend, mediaNow);
  // Atomic because buffers may arrive on another thread while the test polls the count.
  std::atomic<qint64> frames = 0;
  recorder.onBuffer = [&](const CapturedAudio& buffer) { frames += buffer.frameLength; };
  std::vector<QUrl> rolled;
  qint64 framesInFirstPart = 0;
  recorder.onPartRolled = [&](const QUrl& part) {
    // The first part's stream has ended by now: everything it delivered is in that part.
    framesInFirstPart = frames.load();
    rolled.push_back(part);
  };
  const QUrl destination = url(QStringLiteral("mic.m4a"));
  ASSERT_TRUE(recorder.start(destination));

  ASSERT_TRUE(waitUntil([&] { return frames.load() >= 48000; }));
  const auto firstStamp = recorder.lastBuffer().uptime();
  ASSERT_TRUE(firstStamp);
  ASSERT_TRUE(waitUntil([&] { return recorder.lastBuffer().uptime() > firstStamp; }));

  ASSERT_TRUE(daemon.pactl({QStringLiteral("set-default-source"), QStringLiteral("sine_low")}));
  ASSERT_TRUE(waitUntil([&] { return !rolled.empty(); }));
  EXPECT_EQ(rolled, std::vector<QUrl>{url(QStringLiteral("mic-1.m4a"))});
  // One more second at the new rate. Both parts add to one counter, so the wait is measured from
  // where the first part ended.
  ASSERT_TRUE(waitUntil([&] { return frames.load() >= framesInFirstPart + 22050; }));
  recorder.stop();

  const std::vector<float> first = decodeMono(destination);
  ASSERT_GT(first.size(), 40000u);
  expectTone(first, 48000, 480);
  // The part holds what was delivered into it, give or take the encoder's last frame.
  EXPECT_NEAR(double(first.size()), double(framesInFirstPart), 2048);
  const std::vector<float> second = decodeMono(rolled[0]);
  ASSERT_GT(second.size(), 10000u);
  expectTone(second, 22050, 441);
}

TEST_F(LiveCaptureSoundServerTest, DeviceAudioHearsAToneAndRebuildsOnANewDefaultSink) {
  SystemAudioRecorder recorder(backend, mediaNow);
  std::atomic<qint64> frames = 0;
  recorder.setOnBuffer([&](const CapturedAudio& buffer) { frames += buffer.frameLength; });
  // Guards routes, which the callback may fill from another thread while the wait below reads it.
  std::mutex routesMutex;
  std::vector<QUrl> routes;
  recorder.setOnRouteChange([&](const QUrl& part) {
    std::lock_guard lock(routesMutex);
    routes.push_back(part);
  });
  const QUrl destination = url(QStringLiteral("device-audio.m4a"));
  // Recording starts before the tone is played so that its beginning is not lost; the silence
  // ahead of it is trimmed later.
  ASSERT_TRUE(recorder.start(destination));
  EXPECT_FALSE(recorder.isUsingScreenCapture());

  // One second of 880 Hz played into the speakers.
  const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, 48000, 1};
  const QByteArray server = daemon.server().toUtf8();
  int error = 0;
  // Server and sink are both named, so the tone cannot end up on another sound server. The null
  // arguments before the error take the default channel map and buffering.
  pa_simple* player = pa_simple_new(server.constData(), "Tarnwick tests", PA_STREAM_PLAYBACK, "speakers", "Tone",
                                    &sampleFormat, nullptr, nullptr, &error);
  ASSERT_NE(player, nullptr);
  std::vector<float> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 880 * double(i) / 48000));
  std::thread playing([&] {
    pa_simple_write(player, tone.data(), tone.size() * sizeof(float), nullptr);
    // Draining blocks until the server has played everything; freeing the connection sooner could
    // cut the tone short.
    pa_simple_drain(player, nullptr);
  });
  playing.join();
  pa_simple_free(player);
  // 72000 frames are 1.5 seconds at 48000 Hz, longer than the one-second tone.
  ASSERT_TRUE(waitUntil([&] { return frames.load() >= 72000; }));

  ASSERT_TRUE(daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("other")}));
  const QUrl part1 = VeskProcessTapRecorder::derivedPartURL(destination, 1);
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(routesMutex);
    return !routes.empty();
  }));
  {
    std::lock_guard lock(routesMutex);
    EXPECT_EQ(routes, std::vector<QUrl>{part1});
  }
  EXPECT_TRUE(recorder.isRecording());
  // Counted from after the route change, so earlier buffers cannot satisfy the wait.
  const qint64 afterRebuild = frames.load();
  ASSERT_TRUE(waitUntil([&] { return frames.load() >= afterRebuild + 4096; }));
  recorder.stop();

  const std::vector<float> heard = decodeMono(destination);
  ASSERT_GT(heard.size(), 48000u);
  // Cuts off the silence around the tone, which would pull the measured amplitude down. More than
  // half of the second played must remain.
  const qint64 start = AudioSignals::audibleStart(heard);
  const qint64 end = AudioSignals::audibleEnd(heard);
  ASSERT_GT(end - start, 24000);
  const std::span<const float> played(heard.data() + start, size_t(end - start));
  // The tone was played at 0.5, so 0.3 leaves room for losses on the way.
  EXPECT_GT(AudioSignals::toneAmplitude(played, 48000, 880), 0.3);
  EXPECT_NEAR(AudioSignals::dominantFrequency(played, 48000), 880, 5);
  auto rolledPart = AudioFileReader::open(part1.toLocalFile());
  ASSERT_TRUE(rolledPart) << rolledPart.error().message.toStdString();
  // The new part takes the format of the sink named other, not the 48000 Hz of speakers.
  EXPECT_EQ((*rolledPart)->sampleRate(), 44100);
  EXPECT_EQ((*rolledPart)->channels(), 1);
}

}  // namespace

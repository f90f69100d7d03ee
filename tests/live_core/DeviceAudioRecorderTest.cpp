/*
 * Drives device-audio capture against a scripted sound server: the tap on the default sink's
 * monitor, the screen-capture fallback, and the recorder that tries the tap first and then falls
 * back. Tests on the fixture share one fake backend with the recorder under test; they set sources
 * and failures, push frames, and then check callbacks, recorder state and the files written. Sink
 * changes and ended tap streams are handled on the tap's control thread, so a test has to wait for
 * that thread before checking the outcome.
 */
#include "live_core/SystemAudioRecorder.h"

#include "platform/audio/AudioFileReader.h"
#include "support/FakeCaptureBackend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString speakers = QStringLiteral("speakers");
// Has to equal what monitorSourceName makes of `speakers`, because the tap finds the monitor
// through the default sink's name.
const QString speakersMonitor = QStringLiteral("speakers.monitor");

class DeviceAudioTest : public ::testing::Test {
 protected:
  // The start-error test also calls this by hand to undo the previous case, so it has to set each
  // value outright and not rely on a fresh backend.
  void SetUp() override {
    backend->setSource(speakersMonitor, {48000, 2});
    backend->setDefaultSink(speakers);
    backend->setSource(QString::fromLatin1(ScreenCaptureAudioRecorder::monitorSource), {48000, 2});
  }

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

  // The server switches its default sink and the tap's control thread handles it.
  void switchSink(VeskProcessTapRecorder& tap, const QString& sink, std::optional<CaptureFormat> format) {
    // Without a format nothing is registered, so the sink either has a monitor already, like
    // `speakers`, or has none, like `gone`. A new source has to exist before the event fires, or
    // the rebuild would find no monitor.
    if (format) backend->setSource(monitorSourceName(sink), *format);
    backend->setDefaultSink(sink);
    backend->fire(CaptureEvent::server);
    tap.waitForControlThread();
  }

  static qint64 framesIn(const QUrl& url) {
    auto reader = AudioFileReader::open(url.toLocalFile());
    // An unopenable file gives -1, which fails the greater-than checks and differs from a readable
    // file with 0 frames.
    return reader ? (*reader)->frames() : -1;
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  // Stays at 5 throughout, so a stamp of 5.0 shows that the time came from the injected clock.
  double now = 5;
  std::function<double()> clock = [this] { return now; };
};

TEST(DerivedPartUrlTest, NameGetsTheIndexBeforeTheExtension) {
  const QUrl base = QUrl::fromLocalFile(QStringLiteral("/tmp/live/device-audio.m4a"));
  EXPECT_EQ(VeskProcessTapRecorder::derivedPartURL(base, 3),
            QUrl::fromLocalFile(QStringLiteral("/tmp/live/device-audio-3.m4a")));
  // Only the last dot starts the extension: `b.c.m4a` splits into `b.c` and `m4a`.
  EXPECT_EQ(VeskProcessTapRecorder::derivedPartURL(QUrl::fromLocalFile(QStringLiteral("/a/b.c.m4a")), 1),
            QUrl::fromLocalFile(QStringLiteral("/a/b.c-1.m4a")));
}

TEST_F(DeviceAudioTest, SupportedOnlyWhenTheDefaultSinksMonitorOpens) {
  EXPECT_TRUE(VeskProcessTapRecorder::isSupported(*backend));
  EXPECT_TRUE(backend->openStreams().empty());  // the probe closes what it opened
  // The scripted failure is spent on one open, so the two refusals after it have causes of their
  // own: a missing monitor, then no default sink.
  backend->failNextOpen({CaptureStreamFailure::Stage::connect, 5});
  EXPECT_FALSE(VeskProcessTapRecorder::isSupported(*backend));
  backend->removeSource(speakersMonitor);
  EXPECT_FALSE(VeskProcessTapRecorder::isSupported(*backend));
  backend->setDefaultSink(std::nullopt);
  EXPECT_FALSE(VeskProcessTapRecorder::isSupported(*backend));
}

TEST_F(DeviceAudioTest, TapRecordsTheSinkMonitorAndIgnoresASameNameChange) {
  VeskProcessTapRecorder tap(backend, clock);
  std::vector<QUrl> routes;
  tap.setOnRouteChange([&](const QUrl& u) { routes.push_back(u); });
  ASSERT_TRUE(tap.start(url(QStringLiteral("device-audio.m4a"))));
  // A start during a recording succeeds but changes nothing: the first destination stays, and the
  // second file is never created.
  ASSERT_TRUE(tap.start(url(QStringLiteral("ignored.m4a"))));
  EXPECT_EQ(backend->openStreams(), std::vector<QString>{speakersMonitor});
  backend->push(speakersMonitor, 48000, 0.5f);
  EXPECT_EQ(tap.lastBuffer().uptime(), 5.0);

  switchSink(tap, speakers, std::nullopt);
  EXPECT_TRUE(routes.empty());
  tap.stop();
  EXPECT_FALSE(tap.isRecording());
  EXPECT_FALSE(QFile::exists(url(QStringLiteral("ignored.m4a")).toLocalFile()));
  // One second at 48 kHz, 48000 frames, went in. The lower bound leaves room for a different count
  // after encoding, yet rules out an empty file.
  EXPECT_GT(framesIn(url(QStringLiteral("device-audio.m4a"))), 40000);
}

TEST_F(DeviceAudioTest, RebuildRollsOnAnotherFormatAndKeepsThePartOnTheSame) {
  VeskProcessTapRecorder tap(backend, clock);
  std::vector<QUrl> routes;
  tap.setOnRouteChange([&](const QUrl& u) { routes.push_back(u); });
  const QUrl destination = url(QStringLiteral("device-audio.m4a"));
  ASSERT_TRUE(tap.start(destination));

  // `hdmi` has the format the part began with, so the same file goes on and `destination` is
  // reported again. `other` changes 48 kHz stereo to 44.1 kHz mono, so capture rolls to part 1.
  // Both rebuilds report a route, whether or not the file changes.
  switchSink(tap, QStringLiteral("hdmi"), CaptureFormat{48000, 2});
  switchSink(tap, QStringLiteral("other"), CaptureFormat{44100, 1});
  backend->push(QStringLiteral("other.monitor"), 44100, 0.5f);
  const std::vector<QUrl> expected{destination, VeskProcessTapRecorder::derivedPartURL(destination, 1)};
  EXPECT_EQ(routes, expected);
  EXPECT_TRUE(tap.isRecording());
  tap.stop();
  auto part = AudioFileReader::open(expected[1].toLocalFile());
  ASSERT_TRUE(part);
  EXPECT_EQ((*part)->sampleRate(), 44100);
  EXPECT_EQ((*part)->channels(), 1);
}

TEST_F(DeviceAudioTest, NextPartUrlChoosesWhereTheSecondPartGoes) {
  VeskProcessTapRecorder tap(backend, clock);
  const QUrl chosen = url(QStringLiteral("chosen.m4a"));
  tap.setNextPartURL([&](qint64 index) -> std::optional<QUrl> {
    if (index == 1) return chosen;
    return std::nullopt;
  });
  std::vector<QUrl> routes;
  tap.setOnRouteChange([&](const QUrl& u) { routes.push_back(u); });
  ASSERT_TRUE(tap.start(url(QStringLiteral("device-audio.m4a"))));
  switchSink(tap, QStringLiteral("other"), CaptureFormat{44100, 1});
  // A second format change asks for index 2, for which the hook returns nothing, so the name is
  // derived. It builds on the URL given to `start`, not on `chosen.m4a`, and the index counts the
  // chosen part too: `device-audio-2.m4a`.
  switchSink(tap, QStringLiteral("third"), CaptureFormat{32000, 2});
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0], chosen);
  EXPECT_EQ(routes[1], url(QStringLiteral("device-audio-2.m4a")));
  tap.stop();
}

TEST_F(DeviceAudioTest, FailedRebuildReportsOnceClosesTheFileAndStops) {
  VeskProcessTapRecorder tap(backend, clock);
  std::vector<Error> failures;
  tap.setOnFailure([&](const Error& e) { failures.push_back(e); });
  const QUrl destination = url(QStringLiteral("device-audio.m4a"));
  ASSERT_TRUE(tap.start(destination));
  backend->push(speakersMonitor, 48000, 0.5f);

  switchSink(tap, QStringLiteral("gone"), std::nullopt);  // a sink without a monitor
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].code, int(VeskProcessTapError::Case::tapUnavailable));
  EXPECT_EQ(failures[0].message, QStringLiteral("The sound server wouldn’t open a monitor of the output device."));
  EXPECT_FALSE(tap.isRecording());
  EXPECT_TRUE(backend->openStreams().empty());
  // Closed means finished: the part is a playable file before any stop.
  EXPECT_GT(framesIn(destination), 40000);

  // The default sink is one with a working monitor again, but the capture is already over, so this
  // event must not produce a second report.
  switchSink(tap, speakers, std::nullopt);
  EXPECT_EQ(failures.size(), 1u);
  tap.stop();
}

// A tap the sound server ends (a restart of the server, say) is built again once, in the same
// part; one that ends again before any audio has come through ends the capture and says so once.
TEST_F(DeviceAudioTest, ATapTheServerEndsIsBuiltAgainOnceThenTheEndIsReported) {
  VeskProcessTapRecorder tap(backend, clock);
  std::vector<Error> failures;
  std::vector<QUrl> routes;
  tap.setOnFailure([&](const Error& e) { failures.push_back(e); });
  tap.setOnRouteChange([&](const QUrl& route) { routes.push_back(route); });
  const QUrl destination = url(QStringLiteral("device-audio.m4a"));
  ASSERT_TRUE(tap.start(destination));
  // Half a second. With the same again after each of the two rebuilds below, the part receives 3 x
  // 24000 = 72000 frames, against the final bound of 60000.
  backend->push(speakersMonitor, 24000, 0.5f);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    backend->endStreams(speakersMonitor);
    tap.waitForControlThread();
    EXPECT_TRUE(tap.isRecording());
    EXPECT_EQ(backend->openStreams(), std::vector<QString>{speakersMonitor}) << "built again";
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(routes.size(), size_t(round));
    EXPECT_EQ(routes.back(), destination) << "the same part goes on";
    // Audio comes through the new stream, which lets a later end be met the same way.
    backend->push(speakersMonitor, 24000, 0.5f);
  }

  // The audio pushed in round 2 allows one more rebuild, so this end is still recovered from.
  // Nothing is pushed before the next one, which makes that end final.
  backend->endStreams(speakersMonitor);
  tap.waitForControlThread();
  backend->endStreams(speakersMonitor);
  tap.waitForControlThread();
  EXPECT_FALSE(tap.isRecording());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].message,
            QStringLiteral("The sound server ended device-audio capture again right after it was resumed."));
  EXPECT_TRUE(backend->openStreams().empty());
  EXPECT_GT(framesIn(destination), 60000) << "the part holds the audio of every stream, closed and playable";
  tap.stop();
}

TEST_F(DeviceAudioTest, StartErrorsMapToTheirCasesAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    VeskProcessTapError::Case expected;
    QString text;
  };
  // For the last three cases the number given to `failNextOpen` has to reappear in the message:
  // create with 3 gives "(3)".
  const Case cases[] = {
      {"no default sink", [&] { backend->setDefaultSink(std::nullopt); }, VeskProcessTapError::Case::noOutputDevice,
       QStringLiteral("No audio output device is available.")},
      {"no monitor", [&] { backend->removeSource(speakersMonitor); }, VeskProcessTapError::Case::tapUnavailable,
       QStringLiteral("The sound server wouldn’t open a monitor of the output device.")},
      {"unusable format",
       [&] {
         backend->setSource(speakersMonitor, {48000, 0});
       },
       VeskProcessTapError::Case::unsupportedFormat,
       QStringLiteral("The output device uses an unsupported audio format.")},
      {"stream not created",
       [&] {
         backend->failNextOpen({CaptureStreamFailure::Stage::create, 3});
       },
       VeskProcessTapError::Case::aggregateFailed, QStringLiteral("Couldn’t build the capture device (3).")},
      {"connect refused",
       [&] {
         backend->failNextOpen({CaptureStreamFailure::Stage::connect, 5});
       },
       VeskProcessTapError::Case::ioProcFailed, QStringLiteral("Couldn’t attach to the capture device (5).")},
      {"never ready",
       [&] {
         backend->failNextOpen({CaptureStreamFailure::Stage::ready, 6});
       },
       VeskProcessTapError::Case::startFailed, QStringLiteral("Couldn’t start device-audio capture (6).")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases remove the default sink or the monitor, or leave a format with zero channels.
    // Without this reset a later case would fail for its predecessor's reason.
    SetUp();
    c.arrange();
    VeskProcessTapRecorder tap(backend, clock);
    auto started = tap.start(url(QStringLiteral("attempt.m4a")));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, int(c.expected));
    EXPECT_EQ(started.error().message, c.text);
    EXPECT_FALSE(tap.isRecording());
    EXPECT_TRUE(backend->openStreams().empty());
  }
}

TEST_F(DeviceAudioTest, FallbackTakesOverWithTheSameUrlWhenTheTapFails) {
  // Only the tap's source goes away. The one the fallback records stays registered, so a single
  // `start` call can fail over and still succeed.
  backend->removeSource(speakersMonitor);
  SystemAudioRecorder recorder(backend, clock);
  std::vector<double> stampsSeen;
  // The stamp is read inside the callback, so it has to be set before the callback runs; a missing
  // one would show up as -1.
  recorder.setOnBuffer(
      [&](const CapturedAudio&) { stampsSeen.push_back(recorder.lastBuffer().uptime().value_or(-1)); });
  const QUrl destination = url(QStringLiteral("device-audio.m4a"));
  ASSERT_TRUE(recorder.start(destination));
  EXPECT_TRUE(recorder.isUsingScreenCapture());
  EXPECT_TRUE(recorder.isRecording());
  backend->push(QString::fromLatin1(ScreenCaptureAudioRecorder::monitorSource), 48000, 0.5f);
  EXPECT_EQ(stampsSeen, std::vector<double>{5.0});

  // The stream ending by itself ends recording without a callback.
  backend->endStreams(QString::fromLatin1(ScreenCaptureAudioRecorder::monitorSource));
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.isUsingScreenCapture());
  recorder.stop();
  auto file = AudioFileReader::open(destination.toLocalFile());
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->sampleRate(), 48000);
  EXPECT_EQ((*file)->channels(), 2);
  EXPECT_GT((*file)->frames(), 40000);
}

TEST_F(DeviceAudioTest, TapPathForwardsBuffersAndClearingOnBufferClearsBothPaths) {
  SystemAudioRecorder recorder(backend, clock);
  int seen = 0;
  recorder.setOnBuffer([&](const CapturedAudio&) { ++seen; });
  ASSERT_TRUE(recorder.start(url(QStringLiteral("device-audio.m4a"))));
  EXPECT_FALSE(recorder.isUsingScreenCapture());
  EXPECT_TRUE(recorder.isRecording());
  backend->push(speakersMonitor, 4096, 0.1f);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(recorder.lastBuffer().uptime(), 5.0);

  // Cleared in the middle of a recording. The next push must leave `seen` at 1, which is checked
  // at the end, after the fallback has been fed as well.
  recorder.setOnBuffer(nullptr);
  backend->push(speakersMonitor, 4096, 0.1f);
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.lastBuffer().uptime());

  // The fallback path lost the forwarder too.
  backend->removeSource(speakersMonitor);
  ASSERT_TRUE(recorder.start(url(QStringLiteral("fallback.m4a"))));
  ASSERT_TRUE(recorder.isUsingScreenCapture());
  backend->push(QString::fromLatin1(ScreenCaptureAudioRecorder::monitorSource), 4096, 0.1f);
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(recorder.lastBuffer().uptime());
  recorder.stop();
}

TEST_F(DeviceAudioTest, FallbackDropsEarlyBuffersAndAFailedOrRepeatedStartChangesNothing) {
  ScreenCaptureAudioRecorder fallback(backend);
  int seen = 0;
  fallback.setOnBuffer([&](const CapturedAudio&) { ++seen; });
  // A failed start must leave the recorder able to start again with its callback still in place:
  // the later push brings `seen` to 1.
  backend->failNextOpen({CaptureStreamFailure::Stage::ready, 6});
  auto failed = fallback.start(url(QStringLiteral("a.m4a")));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(fallback.isRecording());
  backend->deliverDuringNextOpen(48000);  // before the start has completed: dropped
  ASSERT_TRUE(fallback.start(url(QStringLiteral("b.m4a"))));
  EXPECT_EQ(seen, 0);
  ASSERT_TRUE(fallback.start(url(QStringLiteral("c.m4a"))));
  EXPECT_FALSE(QFile::exists(url(QStringLiteral("c.m4a")).toLocalFile()));
  backend->push(QString::fromLatin1(ScreenCaptureAudioRecorder::monitorSource), 4096, 0.1f);
  EXPECT_EQ(seen, 1);
  fallback.stop();
  EXPECT_TRUE(backend->openStreams().empty());
  auto written = AudioFileReader::open(url(QStringLiteral("b.m4a")).toLocalFile());
  ASSERT_TRUE(written);
  // Only the 4096 frames pushed after the start belong here. With the 48000 early ones written
  // too, the count would be about 52096 and break this bound.
  EXPECT_LT((*written)->frames(), 48000);
}

}  // namespace

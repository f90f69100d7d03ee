#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "persistence/SettingsStore.h"
#include "platform/audio/AudioFileReader.h"
#include "support/AudioSignals.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The controller's waits run on a manual clock that the test moves on while it waits for the real
// work (the sound server, the model service, the players) to answer, so a loaded machine only
// makes the test slower, never makes it time out. A step of 20 ms per turn keeps the controller's
// clock near the real one: its ten-minute silence stop stays far away.
constexpr auto liveClockStep = std::chrono::milliseconds(20);

// The model service's client, and a live controller that transcribes through it with stores of
// its own, as the application wires them.
struct LiveRig {
  static TarnwickModelServiceClient::Options clientOptions() {
    TarnwickModelServiceClient::Options options;
    options.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    options.log = [](const QString&) {};
    return options;
  }
  static LiveModeController::Parts parts(TarnwickModelServiceClient& client) {
    LiveModeController::Parts parts = LiveModeController::systemParts();
    parts.transcribers = modelServiceTranscribers(&client);
    return parts;
  }
  LiveRig() {
    controller.setStore(&store);
    controller.setDocuments(&documents);
    controller.setStatus(&status);
    controller.setSettings(&settings);
  }

  // Runs the session's timers and the event loop until `done`, or until only a hang is left.
  template <typename Predicate>
  bool runUntil(Predicate done) {
    return waitUntil([&] {
      clock.advance(liveClockStep);
      return done();
    });
  }

  ManualClock clock;
  TarnwickModelServiceClient client{clientOptions()};
  LiveModeStore store;
  DocumentStore documents;
  SettingsStore settings;
  StatusStore status{clock};
  LiveModeController controller{parts(client), clock};
};

// Plays a file through the sound server's default output and waits for the player to end.
void play(LiveRig& rig, const QString& file) {
  QProcess player;
  player.start(QStringLiteral("paplay"), {file});
  ASSERT_TRUE(rig.runUntil([&] { return player.state() == QProcess::NotRunning; }));
  ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
}

double secondsOf(const QString& file) {
  auto reader = AudioFileReader::open(file);
  return reader ? double((*reader)->frames()) / (*reader)->sampleRate() : 0;
}

}  // namespace

// A session hears synthesised speech played into the speakers, whose monitor is the default
// source, and transcribes it through the model service.
TEST(LiveSessionEndToEndTest, SpeechPlayedDuringASessionIsTranscribedAndItsAudioKept) {
  if (!PulseAudioDaemon::installed() || QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty()) {
    GTEST_SKIP() << "pulseaudio or paplay is not installed (scripts/setup installs them)";
  }
  PulseAudioDaemon daemon;
  const auto started =
      daemon.start(QStringLiteral("set-default-source %1.monitor\n").arg(QLatin1String(PulseAudioDaemon::sinkName)));
  ASSERT_TRUE(started) << started.error().message.toStdString();

  LiveRig rig;
  TarnwickModelServiceClient& client = rig.client;
  const auto root = ModelServicePaths::outputFolder();
  ASSERT_TRUE(root);
  const QString speech = *root + QStringLiteral("/speech.wav");
  const auto made = QCoro::waitFor(client.synthesizeKokoro(
      QStringLiteral("Reading every page slowly helps the mind remember the story of the old house."),
      QStringLiteral("af_heart"), 1.0f, speech));
  ASSERT_TRUE(made) << made.error().message.toStdString();
  // The quiet after each reading, in which an utterance ends and brings its timed words.
  const QString quiet = *root + QStringLiteral("/quiet.wav");
  ASSERT_TRUE(AudioSignals::writeTone(quiet, {.seconds = 1.5, .amplitude = 0}));

  LiveModeStore& store = rig.store;
  SettingsStore& settings = rig.settings;
  LiveModeController& controller = rig.controller;
  settings.setKeepLiveSessionAudio(true);
  store.setMicrophoneEnabled(true);
  store.setSystemAudioEnabled(false);

  QElapsedTimer recording;
  recording.start();
  controller.start();
  ASSERT_EQ(store.phase(), LiveModeStore::Phase::recording) << store.statusLine().toStdString();
  const QUrl folder = controller.sessionStore()->folder();
  ASSERT_TRUE(rig.runUntil([&] { return controller.hasTranscriber(); })) << store.statusLine().toStdString();

  for (int round = 0; round < 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(play(rig, speech));
    ASSERT_NO_FATAL_FAILURE(play(rig, quiet));
  }
  ASSERT_TRUE(rig.runUntil([&] { return !store.segments().isEmpty(); })) << store.statusLine().toStdString();

  QSignalSpy finished(&controller, &LiveModeController::stopFinished);
  controller.stop();
  ASSERT_TRUE(rig.runUntil([&] { return !finished.isEmpty(); }));
  const double recordedFor = double(recording.elapsed()) / 1000.0;

  const auto saved = LiveSessionStore::loadSession(folder);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  ASSERT_FALSE(saved->segments.isEmpty());
  bool spaced = false;
  for (qsizetype i = 0; i < saved->segments.size(); ++i) {
    const LiveTranscriptSegment& segment = saved->segments[i];
    EXPECT_FALSE(segment.text().isEmpty());
    EXPECT_FALSE(segment.text().contains(QChar(0x2581)));
    EXPECT_LE(segment.startMs(), segment.endMs());
    if (i > 0) {
      EXPECT_GE(segment.startMs(), saved->segments[i - 1].startMs());
    }
    spaced = spaced || segment.text().contains(QLatin1Char(' '));
  }
  EXPECT_TRUE(spaced) << "timed words of one segment are joined with spaces";

  ASSERT_EQ(saved->manifest.audioFile, QStringLiteral("audio.m4a"));
  // What was played went into the file (a loaded machine's sound server starts late and may skip
  // a little), and nothing beyond the time the session really recorded.
  const double seconds = secondsOf(saved->audioURL.toLocalFile());
  EXPECT_GT(seconds, 0.75 * 2 * (secondsOf(speech) + secondsOf(quiet)));
  EXPECT_LT(seconds, recordedFor + 1.0);
  EXPECT_TRUE(QDir(*root + QStringLiteral("/live-audio")).entryList(QDir::Files).isEmpty());
}

// A recording of synthesised speech, imported, is transcribed by the model service into timed
// segments of spaced words.
TEST(LiveSessionEndToEndTest, AnImportedRecordingOfSpeechIsTranscribedIntoTimedSegments) {
  LiveRig rig;
  TarnwickModelServiceClient& client = rig.client;
  const auto root = ModelServicePaths::outputFolder();
  ASSERT_TRUE(root);
  const QString speech = *root + QStringLiteral("/imported-speech.wav");
  const auto made = QCoro::waitFor(client.synthesizeKokoro(
      QStringLiteral("The library opens early on Monday. Students read quietly near the windows."),
      QStringLiteral("af_heart"), 1.0f, speech));
  ASSERT_TRUE(made) << made.error().message.toStdString();

  LiveModeStore& store = rig.store;
  LiveModeController& controller = rig.controller;

  controller.importRecording(QUrl::fromLocalFile(speech));
  ASSERT_TRUE(controller.isFileSession());
  ASSERT_TRUE(rig.runUntil([&] { return !controller.isFileSession(); })) << store.statusLine().toStdString();
  ASSERT_TRUE(store.statusLine().startsWith(QStringLiteral("Done · "))) << store.statusLine().toStdString();

  const auto saved = LiveSessionStore::loadSession(controller.sessionStore()->folder());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  ASSERT_FALSE(saved->segments.isEmpty());
  bool spaced = false;
  for (qsizetype i = 0; i < saved->segments.size(); ++i) {
    const LiveTranscriptSegment& segment = saved->segments[i];
    EXPECT_FALSE(segment.text().trimmed().isEmpty());
    EXPECT_LE(segment.startMs(), segment.endMs());
    if (i > 0) {
      EXPECT_GE(segment.startMs(), saved->segments[i - 1].startMs());
    }
    spaced = spaced || segment.text().contains(QLatin1Char(' '));
  }
  EXPECT_TRUE(spaced);
}

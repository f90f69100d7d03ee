#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "persistence/SettingsStore.h"
#include "platform/audio/AudioFileReader.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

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

  TarnwickModelServiceClient client{clientOptions()};
  LiveModeStore store;
  DocumentStore documents;
  SettingsStore settings;
  StatusStore status;
  LiveModeController controller{parts(client)};
};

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

  LiveModeStore& store = rig.store;
  SettingsStore& settings = rig.settings;
  LiveModeController& controller = rig.controller;
  settings.setKeepLiveSessionAudio(true);
  store.setMicrophoneEnabled(true);
  store.setSystemAudioEnabled(false);

  controller.start();
  ASSERT_EQ(store.phase(), LiveModeStore::Phase::recording) << store.statusLine().toStdString();
  const QUrl folder = controller.sessionStore()->folder();
  ASSERT_TRUE(waitUntil([&] { return controller.hasTranscriber(); })) << store.statusLine().toStdString();

  // Twice, each followed by the pause that closes its utterance, which then brings its timed
  // words as a segment.
  for (int round = 0; round < 2; ++round) {
    const qsizetype segments = store.segments().size();
    QProcess player;
    player.start(QStringLiteral("paplay"), {speech});
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }));
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return store.segments().size() > segments; })) << store.statusLine().toStdString();
  }

  QSignalSpy finished(&controller, &LiveModeController::stopFinished);
  controller.stop();
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));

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
  auto reader = AudioFileReader::open(saved->audioURL.toLocalFile());
  ASSERT_TRUE(reader);
  const double seconds = double((*reader)->frames()) / (*reader)->sampleRate();
  // About the session's length: a loaded machine's sound server starts late and may skip a little.
  const double sessionSeconds = double(saved->manifest.durationMs) / 1000.0;
  EXPECT_GT(seconds, 0.75 * sessionSeconds);
  EXPECT_LT(seconds, sessionSeconds + 1.0);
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
  ASSERT_TRUE(waitUntil([&] { return !controller.isFileSession(); })) << store.statusLine().toStdString();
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

// The quiz speech player against a loopback stand-in of the cloud voice, with outputs the test
// pulls and the manual clock driving its progress.
#include "platform/speech/SpeechSynthesizer.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "support/AudioSignals.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpeakers.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// What the player told its owner.
struct PlayerReports {
  // A count and not a flag, so that a test can tell a single notice from a repeated one.
  int finished = 0;
  int updates = 0;
  bool playing = false;
  double currentTime = 0;
  double duration = 0;
  float rate = 0;
};

class GoogleCloudQuizTTSPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends the player's requests to the local server. This has to happen before a test speaks,
    // but it may follow the player's construction, because the address is looked up later.
    environment.set("TARNWICK_GOOGLE_TTS_BASE_URL", server.baseUrl().toString());
    player.onPlaybackFinished = [this] { ++reports.finished; };
    player.onUpdate = [this](bool playing, double currentTime, double duration, float rate) {
      ++reports.updates;
      reports.playing = playing;
      reports.currentTime = currentTime;
      reports.duration = duration;
      reports.rate = rate;
    };
  }

  // The tone goes through a real file because the writer works on a path. The checks are EXPECT
  // and not ASSERT, since GoogleTest's ASSERT macros return without a value and cannot be used in
  // a function that returns one.
  static QByteArray toneBytes(const QString& name, double seconds, int format) {
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_TRUE(AudioSignals::writeTone(path, {.seconds = seconds, .sampleRate = 22050, .format = format}));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  static ScriptedReply audioReply(double seconds) {
    // A real MP3 is encoded, so the player has to decode it just as it would a reply from the
    // service, where the audio arrives as base64 text inside JSON.
    const QByteArray mp3 = toneBytes("reply.mp3", seconds, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    return ScriptedReply::json(200, QJsonDocument(QJsonObject{{"audioContent", QString::fromLatin1(mp3.toBase64())}})
                                        .toJson(QJsonDocument::Compact));
  }

  Result<void> speak(const QString& text, const QString& key = "secret-key-123") {
    // Blocks until the reply has been handled. A test that has to act while a request is still
    // open calls the player directly instead.
    return QCoro::waitFor(player.speak(text, key, "en-US-Studio-Q"));
  }

  void advance(double seconds) {
    // Moves only the clock that drives progress reports. Sound moves on when a test pulls from the
    // speakers, so the two can be set apart to show which one a reported time comes from.
    clock.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  // Plays until the current item has told its end (at most a minute of audio).
  void playToTheEnd() {
    // The finish count is not reset between items, so a second call in the same test would return
    // at once.
    for (int i = 0; i < 600 && reports.finished == 0; ++i) speakers.pull(0.1);
  }

  // Members are destroyed in reverse order. The player comes after the clock and the speakers it
  // was given, so it goes first, while both still exist.
  ScopedEnvironment environment;
  FakeHttpServer server;
  ManualClock clock;
  FakeSpeakers speakers;
  GoogleCloudQuizTTSPlayer player{QuizSpeechServices{.outputs = speakers.factory(), .clock = &clock}};
  PlayerReports reports;
};

}  // namespace

TEST_F(GoogleCloudQuizTTSPlayerTest, TheCloudRequestCarriesTheKeyInAHeaderAndItsAudioPlaysFromMemory) {
  server.enqueue(audioReply(1.5));
  // The spaces and line breaks around the text and the key are there on purpose: the request must
  // carry both of them trimmed.
  const auto spoken = speak("  Which organelle makes ATP? 1. Mitochondria. \n", " secret-key-123 ");
  ASSERT_TRUE(spoken) << spoken.error().message.toStdString();

  ASSERT_EQ(server.requestCount(), 1);
  const RecordedRequest request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/text:synthesize");
  EXPECT_FALSE(request.target.contains("key")) << request.target.toStdString();
  EXPECT_EQ(request.header("x-goog-api-key"), "secret-key-123");
  EXPECT_EQ(request.header("content-type"), "application/json");
  // The whole object is compared, so an extra or renamed field fails as well as a wrong value.
  EXPECT_EQ(request.json().object(),
            (QJsonObject{{"input", QJsonObject{{"text", "Which organelle makes ATP? 1. Mitochondria."}}},
                         {"voice", QJsonObject{{"languageCode", "en-US"}, {"name", "en-US-Studio-Q"}}},
                         {"audioConfig", QJsonObject{{"audioEncoding", "MP3"}, {"speakingRate", 1.0}}}}));

  ASSERT_NE(player.player(), nullptr);
  EXPECT_FALSE(player.usingNativeSpeech());
  // The tolerance leaves room for the padding that MP3 encoding adds to a tone.
  EXPECT_NEAR(player.duration(), 1.5, 0.1);
  // Half a second is heard while the clock moves by only 0.12 s, enough for a progress report. The
  // reported 0.5 can therefore come only from the play head.
  speakers.pull(0.5);
  advance(0.12);
  EXPECT_TRUE(reports.playing);
  EXPECT_NEAR(reports.currentTime, 0.5, 0.01) << "the progress timer reads the play head";
  playToTheEnd();
  EXPECT_EQ(reports.finished, 1);
  EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
}

TEST_F(GoogleCloudQuizTTSPlayerTest, CloudFailuresCarryTheirStatusOrCodeAndNeverTheKeyOrAddress) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;
    QString key;
    int code;
    QString message;
  };
  // A failing HTTP status becomes the error code. With status 200 the code inside the error object
  // is used, or 3 if it has none. Missing or undecodable audio gives 4, and a key that is blank
  // once trimmed gives 1.
  const QList<Case> cases = {
      {"403 with a message",
       ScriptedReply::json(403,
                           R"({"error":{"code":403,"message":"API key not valid. Please pass a valid API key."}})"),
       "secret-key-123", 403, "API key not valid. Please pass a valid API key."},
      {"500 that is not JSON", ScriptedReply{500, "<html>upstream broke</html>", "text/html"}, "secret-key-123", 500,
       "Google TTS HTTP 500"},
      {"200 with only an error", ScriptedReply::json(200, R"({"error":{"message":"Quota exceeded"}})"),
       "secret-key-123", 3, "Quota exceeded"},
      {"200 with an error and its code", ScriptedReply::json(200, R"({"error":{"code":8,"message":"Too many"}})"),
       "secret-key-123", 8, "Too many"},
      {"200 without audioContent", ScriptedReply::json(200, R"({"timepoints":[]})"), "secret-key-123", 4,
       "Google TTS returned empty audio"},
      {"200 with audio that is not base64", ScriptedReply::json(200, R"({"audioContent":"***"})"), "secret-key-123", 4,
       "Google TTS returned empty audio"},
      {"an empty key", std::nullopt, " \n", 1, "Missing Google API key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = server.requestCount();
    if (c.reply) server.enqueue(*c.reply);
    const auto spoken = speak("What is ATP?", c.key);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error(), (Error{c.message, GoogleCloudQuizTTSPlayer::errorDomain, c.code}));
    EXPECT_FALSE(spoken.error().message.contains("secret-key"));
    EXPECT_FALSE(spoken.error().message.contains("127.0.0.1"));
    // The blank key must fail before anything is sent, so that case expects the request count to
    // stay as it was.
    EXPECT_EQ(server.requestCount(), before + (c.reply ? 1 : 0));
    EXPECT_EQ(player.player(), nullptr) << "a failed item leaves the player idle";
  }

  // The address is read again for this call, so the change reaches a player that already exists. A
  // URL with the file scheme is refused with code 2.
  environment.set("TARNWICK_GOOGLE_TTS_BASE_URL", "file:///etc");
  const auto unusable = speak("What is ATP?");
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error(), (Error{"Invalid Google TTS URL", GoogleCloudQuizTTSPlayer::errorDomain, 2}));
  // Failures are told through the returned result alone; a finish notice would make the owner
  // believe the question had been heard.
  EXPECT_EQ(reports.finished, 0);
}

TEST_F(GoogleCloudQuizTTSPlayerTest, ABlankTextPlaysNothingAndAReplyThatComesAfterAStopIsNotPlayed) {
  // Nothing to say counts as success, not as an error, and causes no request.
  ASSERT_TRUE(speak(" \n\t "));
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(player.player(), nullptr);

  ScriptedReply held = audioReply(0.5);
  held.held = true;
  server.enqueue(held);
  auto speaking = player.speak("What is ATP?", "secret-key-123", "en-US-Studio-Q");
  // Stopping before the request has arrived would test a different case. Waiting here makes sure
  // the reply is still outstanding when stop() is called.
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  player.stop();
  server.release();
  ASSERT_TRUE(waitUntil([&] { return speaking.isReady(); }));
  // The overtaken call ends as a success, so the owner gets no error for a question it stopped
  // itself.
  EXPECT_TRUE(QCoro::waitFor(speaking));
  EXPECT_EQ(player.player(), nullptr) << "the question was stopped before its audio came";
  EXPECT_EQ(speakers.madeCount(), 0);
  EXPECT_EQ(reports.finished, 0);
}

TEST_F(GoogleCloudQuizTTSPlayerTest, RatesAreQuantisedToQuarterStepsBetweenHalfAndThree) {
  // Rates go to the nearest quarter and ties go up: 1.125 is 4.5 steps and becomes 5, which is
  // 1.25, and 0.625 is 2.5 steps and becomes 0.75. Values outside the range are held at its ends,
  // so 7 gives 3 and 0.1 gives 0.5.
  const QList<std::pair<float, float>> rates = {{0.48f, 0.5f}, {1.1f, 1.0f}, {1.125f, 1.25f}, {2.9f, 3.0f},
                                                {7.0f, 3.0f},  {0.1f, 0.5f}, {0.625f, 0.75f}, {2.99f, 3.0f}};
  for (const auto& [given, played] : rates) {
    EXPECT_FLOAT_EQ(GoogleCloudQuizTTSPlayer::quantizedRate(given), played) << given;
  }
}

TEST_F(GoogleCloudQuizTTSPlayerTest, PlatformSpeechEstimatesItsLengthAndAStopEndsItWithoutAFinishNotice) {
  player.speakNative("Which organelle makes most ATP today?", std::nullopt, 1.0f);
  // Six words at 3.1 words a second take about 1.94 s at normal speed. The next call asks for
  // 0.48, which is quantised to 0.5 and doubles the estimate to 3.87 s.
  EXPECT_NEAR(player.duration(), 6 / 3.1, 0.001);
  player.speakNative("  Which organelle makes most ATP today?\n", std::nullopt, 0.48f);
  EXPECT_TRUE(player.usingNativeSpeech());
  EXPECT_FLOAT_EQ(player.rate(), 0.5f);
  EXPECT_NEAR(player.duration(), 3.87, 0.005) << "six words at 1.55 words a second";

  ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
  // Here 0.3 s is heard while the clock moves by 0.24 s, and 0.24 is reported. Platform speech
  // follows the clock, unlike cloud audio, whose time comes from the play head.
  speakers.pull(0.3);
  advance(0.24);
  EXPECT_NEAR(reports.currentTime, 0.24, 1e-9);
  EXPECT_TRUE(reports.playing);

  // Paused speech holds its estimate and does not count as playing.
  player.togglePause();
  EXPECT_FALSE(reports.playing);
  advance(0.48);
  EXPECT_NEAR(reports.currentTime, 0.24, 1e-9);
  player.togglePause();
  EXPECT_TRUE(reports.playing);

  player.stop();
  EXPECT_FALSE(player.synthesizer().isSpeaking());
  // Pulling far past the estimated length shows that no late finish notice follows a stop.
  speakers.pull(5);
  EXPECT_EQ(reports.finished, 0);
  EXPECT_FALSE(reports.playing);
  EXPECT_DOUBLE_EQ(reports.duration, 0);

  // Spoken to its end, the same text tells its end once.
  player.speakNative("Which organelle makes most ATP today?", std::nullopt, 0.48f);
  ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
  playToTheEnd();
  // More output is pulled after the end, so a second finish notice would show in the count.
  speakers.pull(0.5);
  EXPECT_EQ(reports.finished, 1);
  EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
}

TEST_F(GoogleCloudQuizTTSPlayerTest, AFinishedFileReplaysFromTheStartAndItsFolderGoesWithTheNextStop) {
  const QString folder = TestEnvironment::home() + "/synthesis";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/chunk-000.wav";
  ASSERT_TRUE(AudioSignals::writeTone(file, {.seconds = 0.5, .sampleRate = 24000}));

  // The flag hands the file's folder over to the player as temporary, and stop() then deletes it
  // with everything inside. Passing true for a folder that holds other files would lose them.
  ASSERT_TRUE(player.playFile(file, true, 1.1f));
  EXPECT_FLOAT_EQ(player.rate(), 1.0f);
  EXPECT_EQ(player.kokoroTempDirectory(), folder);
  playToTheEnd();
  EXPECT_EQ(reports.finished, 1);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_DOUBLE_EQ(player.currentTime(), 0.5);

  // On a finished file the toggle starts again from the beginning instead of resuming at the end,
  // where nothing is left to play.
  player.togglePause();
  EXPECT_TRUE(player.isPlaying());
  EXPECT_DOUBLE_EQ(player.currentTime(), 0.0);
  speakers.pull(0.2);
  advance(0.12);
  EXPECT_NEAR(reports.currentTime, 0.2, 0.01);
  player.togglePause();
  EXPECT_FALSE(player.isPlaying());
  // A full second is more than the 0.3 s still left in the file, so the count would rise to 2 if
  // the pause did not hold the play head.
  speakers.pull(1.0);
  EXPECT_EQ(reports.finished, 1) << "a paused file does not end";

  EXPECT_TRUE(QFileInfo::exists(folder)) << "the folder stays while its file plays";
  player.stop();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(player.playFile(TestEnvironment::home() + "/missing.wav", false, 1.0f));
  EXPECT_EQ(player.player(), nullptr);
}

TEST_F(GoogleCloudQuizTTSPlayerTest, CloudAudioPlaysAtNormalSpeedAfterThePlatformVoiceSpokeSlower) {
  player.speakNative("A question read by the platform voice.", std::nullopt, 0.48f);
  EXPECT_FLOAT_EQ(player.rate(), 0.5f);
  player.stop();
  // Because the rate outlives a stop, cloud playback has to set its own; otherwise the 0.5 chosen
  // for the platform voice would carry over to the next question.
  EXPECT_FLOAT_EQ(player.rate(), 0.5f) << "a stop keeps the rate";

  server.enqueue(audioReply(1.0));
  ASSERT_TRUE(speak("The next question from the cloud."));
  EXPECT_FLOAT_EQ(player.rate(), 1.0f);
  ASSERT_NE(player.player(), nullptr);
  EXPECT_FLOAT_EQ(player.player()->rate(), 1.0f);
  // More is requested than the reply holds. At normal speed about one second comes back, whereas
  // at half speed the audio would last two seconds and fill the whole 1.5 s.
  const qint64 heard = speakers.pull(1.5);
  EXPECT_NEAR(double(heard) / AudioOutput::sampleRate, 1.0, 0.1) << "a second of audio takes a second";
}

// The Kokoro card and its voice test over the application's narrator, with the model service
// faked, and once with the real service into a private sound server.
#include "app/AppState.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "narration/LocalSpeechFake.h"
#include "narration/NarratorFixture.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsKokoroCard.h"
#include "settings_ui/views/SettingsProviderControls.h"
#include "support/AudioSignals.h"
#include "support/ManualClockFixture.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A voice's file as the download leaves it.
void placeKokoroVoice(const QString& voice) {
  ASSERT_TRUE(QDir().mkpath(KokoroSynthesizer::voiceFolder()));
  QFile file(*KokoroSynthesizer::voiceFile(voice));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(KokoroSynthesizer::minimumVoiceFileBytes, 'v'));
}

// The card over a narrator of its own on the fake output and the manual clock, with the model
// service faked and the narrator's snapshots copied into a voice store as the application does.
class SettingsKokoroCardTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    narrator =
        std::make_unique<VoiceNarrator>(std::make_unique<FakeAudioOutput>(), &clock,
                                        std::make_unique<FakeContinuousLeases>(&kokoroLeases, &supertonicLeases));
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    speech = fake.get();
    narrator->setLocalSpeechService(std::move(fake));
    narrator->onUpdate = [this](const VoicePlaybackSnapshot& snapshot) { voiceStore.applySnapshot(snapshot); };
    test = std::make_unique<SettingsKokoroTest>(*narrator, voiceStore, settings);
  }
  void TearDown() override {
    card.reset();
    test.reset();
    narrator.reset();
    ManualClockTest::TearDown();
  }
  SettingsKokoroCard& makeCard() {
    card = std::make_unique<SettingsKokoroCard>(settings, *test);
    return *card;
  }
  QStringList voiceRows() const {
    QStringList rows;
    for (const SettingsPickerRow& row : card->voicePicker()->rows()) rows << row.text;
    return rows;
  }
  // Runs the test to its end.
  void runTest() {
    card->testButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !test->testing(); }));
  }

  QList<bool> kokoroLeases;
  QList<bool> supertonicLeases;
  SettingsStore settings;
  VoiceStore voiceStore;
  std::unique_ptr<VoiceNarrator> narrator;
  LocalSpeechFake* speech = nullptr;
  std::unique_ptr<SettingsKokoroTest> test;
  std::unique_ptr<SettingsKokoroCard> card;
};
}  // namespace

// Narration speaks without the Kokoro files, through the local voice that stands in: the card says
// which voice that is, and its test plays it.
TEST_F(SettingsKokoroCardTest, WithoutTheModelTheCardNamesTheStandInVoiceAndTestsIt) {
  SettingsKokoroCard& shown = makeCard();
  EXPECT_EQ(shown.modelBadge()->text(), "Local stand-in voice");
  EXPECT_EQ(shown.engineLine()->text(),
            "Kokoro's neural model is not on this computer: af_heart is spoken by the local voice \u201Cslt\u201D "
            "that stands in for it, and the test below plays it.");
  settings.setKokoroVoice("am_adam");
  EXPECT_TRUE(shown.engineLine()->text().contains("am_adam is spoken by the local voice \u201Crms\u201D"))
      << shown.engineLine()->text().toStdString();
  settings.setKokoroVoice("af_heart");
  EXPECT_EQ(shown.downloadButton()->text(), "Download Kokoro Models");
  EXPECT_TRUE(shown.downloadButton()->isEnabled());
  EXPECT_TRUE(shown.testButton()->isEnabled());
  EXPECT_EQ(shown.testButton()->textColor(), Palette::accent());
  EXPECT_EQ(voiceRows().size(), 16);
  EXPECT_EQ(voiceRows().first(), "af_heart (download)");
  EXPECT_EQ(shown.phraseField()->text(), "Tarnwick Kokoro text to speech is working.");

  settings.setKokoroInstalling(true);
  settings.setKokoroDownloadProgress(0.426);
  EXPECT_EQ(shown.downloadButton()->text(), "Downloading... 43%");
  EXPECT_TRUE(shown.downloadButton()->isBusy());
  EXPECT_FALSE(shown.downloadButton()->isEnabled());
}

TEST_F(SettingsKokoroCardTest, AMissingVoiceBesideTheModelIsOfferedForDownloadAndTheTestRuns) {
  placeKokoroVoice("af_heart");
  settings.setKokoroVoice("am_adam");
  SettingsKokoroCard& shown = makeCard();
  EXPECT_EQ(shown.modelBadge()->text(), "Model ready");
  EXPECT_EQ(shown.downloadButton()->text(), "Download am_adam Voice");
  EXPECT_TRUE(voiceRows().contains("am_adam (download)"));
  EXPECT_TRUE(voiceRows().contains("af_heart"));
  EXPECT_EQ(shown.voicePicker()->currentText(), "am_adam (download)");
  EXPECT_TRUE(shown.testButton()->isEnabled());
  EXPECT_EQ(shown.testButton()->textColor(), Palette::accent());

  // A download's end looks at the files again.
  settings.setKokoroInstalling(true);
  placeKokoroVoice("am_adam");
  settings.setKokoroInstalling(false);
  EXPECT_EQ(shown.downloadButton()->text(), "Kokoro Ready ✓");
  EXPECT_TRUE(voiceRows().contains("am_adam"));

  settings.setKokoroVoice("zz_unknown");
  EXPECT_EQ(shown.voicePicker()->currentIndex(), -1) << "no row for a voice outside the list";
  EXPECT_EQ(shown.downloadButton()->text(), "Download zz_unknown Voice");
}

TEST_F(SettingsKokoroCardTest, TheTestSpeaksThePhraseOrTheDefaultAndLogsTwoLines) {
  placeKokoroVoice("af_heart");
  settings.setKokoroVoice("af_bella");
  SettingsKokoroCard& shown = makeCard();
  shown.phraseField()->selectAll();
  QTest::keyClicks(shown.phraseField(), "   ");
  EXPECT_EQ(test->phrase(), "   ");

  testing::internal::CaptureStdout();
  runTest();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("[Speech:Kokoro] testKokoro button tapped, voice=af_bella engine=onnx modelReady=true\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("[Speech:Kokoro] testKokoro entered, voice=af_bella engine=onnx\n"), std::string::npos);
  ASSERT_FALSE(speech->calls.isEmpty());
  EXPECT_EQ(speech->calls.first().engine, "kokoro");
  EXPECT_EQ(speech->calls.first().voice, "af_bella");
  EXPECT_TRUE(speech->calls.first().text.contains("Tarnwick Kokoro text to speech is working"))
      << speech->calls.first().text.toStdString();
  EXPECT_EQ(test->status(), "Playing test audio.");
  EXPECT_EQ(shown.testStatus()->text(), "Playing test audio.");
  EXPECT_FALSE(shown.testStatus()->showsFailure());
  EXPECT_EQ(shown.testButton()->text(), "Test Kokoro Voice");
  EXPECT_EQ(narrator->snapshot().title, "Kokoro Test");
  EXPECT_EQ(narrator->snapshot().engineDescription, "Kokoro · af_bella");
}

TEST_F(SettingsKokoroCardTest, TheTestShowsItselfInThePlayerAtTheRateOnQuarterSteps) {
  placeKokoroVoice("af_heart");
  speech->holdSeconds = 1;  // the synthesis waits for the manual clock
  makeCard();
  const struct {
    float stored;
    float shown;
  } rates[] = {{2.9f, 3.0f}, {1.1f, 1.0f}, {0.2f, 0.5f}, {3.4f, 3.0f}};
  for (const auto& r : rates) {
    voiceStore.setRate(r.stored);
    card->testButton()->click();
    EXPECT_TRUE(card->testButton()->isBusy());
    EXPECT_EQ(card->testButton()->text(), "Testing Kokoro...");
    EXPECT_FALSE(card->testButton()->isEnabled());
    const VoicePlaybackSnapshot& shown = narrator->snapshot();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(shown.generating);
    EXPECT_EQ(shown.title, "Kokoro Test");
    EXPECT_FLOAT_EQ(shown.rate, r.shown) << r.stored;
    EXPECT_EQ(voiceStore.title(), "Kokoro Test") << "the player shows the test";
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return !test->testing(); })) << r.stored;
  }
}

TEST_F(SettingsKokoroCardTest, AFailureIsRedAndStopWhileIdleStopsTheNarrator) {
  placeKokoroVoice("af_heart");
  speech->failure = [](const LocalSpeechFake::Call&) {
    return std::optional<LocalSpeechFailure>(LocalSpeechFailure{"engine", "the voice would not load"});
  };
  SettingsKokoroCard& shown = makeCard();
  runTest();
  EXPECT_TRUE(test->status().startsWith("Failed: ")) << test->status().toStdString();
  EXPECT_TRUE(shown.testStatus()->showsFailure());
  EXPECT_EQ(shown.testStatus()->currentColor(), Palette::systemRed().current());
  EXPECT_FALSE(narrator->snapshot().generating) << "the player does not go on preparing an ended test";

  speech->failure = nullptr;
  runTest();
  ASSERT_EQ(test->status(), "Playing test audio.");
  ASSERT_TRUE(narrator->snapshot().visible);
  shown.stopButton()->click();
  EXPECT_EQ(test->status(), "Stopped.");
  EXPECT_FALSE(test->testing());
  EXPECT_FALSE(narrator->snapshot().playing);
  EXPECT_FALSE(narrator->snapshot().visible) << "the player was reset";
  EXPECT_FALSE(shown.testStatus()->showsFailure());
}

// The test phrase through the real local model service and the narrator's sound server output:
// the private server's monitor hears it.
TEST(SettingsKokoroSoundServerTest, TheTestPhrasePlaysThroughTheRealServiceIntoTheSoundServer) {
  if (!PulseAudioDaemon::installed() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
    GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/setup installs them)";
  }
  PulseAudioDaemon daemon;
  const auto started = daemon.start();
  if (!started) GTEST_SKIP() << "the private sound server did not start: " << started.error().message.toStdString();
  auto recording = daemon.record(24000);
  ASSERT_TRUE(recording) << recording.error().message.toStdString();
  placeKokoroVoice("af_heart");

  AppState state;  // the narrator on the sound server, the real model service
  SettingsKokoroTest test(*state.voice, *state.voiceStore, *state.settings);
  SettingsKokoroCard card(*state.settings, test);
  card.testButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !test.testing(); }));
  ASSERT_EQ(test.status(), "Playing test audio.");
  ASSERT_TRUE(waitUntil([&] { return !state.voice->snapshot().playing; })) << "the phrase plays to its end";

  const auto heard = (*recording)->finish();
  ASSERT_TRUE(heard) << heard.error().message.toStdString();
  const qint64 start = AudioSignals::audibleStart(*heard, 0.02f);
  const qint64 end = AudioSignals::audibleEnd(*heard, 0.02f);
  ASSERT_LT(start, end) << "the monitor heard nothing";
  EXPECT_GT(double(end - start) / 24000, 1.0) << "a whole sentence was spoken";
}

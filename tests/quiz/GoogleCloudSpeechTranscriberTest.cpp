// The spoken-answer recorder with levels fed tick by tick on the manual clock, recording from a
// capture backend without a sound server.
#include "model_service/ModelServicePaths.h"
#include "platform/audio/AudioFileReader.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "support/FakeCaptureBackend.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using MeteringMode = GoogleCloudSpeechTranscriber::MeteringMode;

// The level the next tick reads.
class FedLevels final : public GoogleCloudSpeechTranscriber::LevelSource {
 public:
  // The value stays until it is replaced, so a tick that passes without a new feed reads the same
  // level again.
  float averagePower() override { return next; }
  float next = -90;
};

// The helper `start` installs callbacks that write into the lists and counters below, and `feed`
// makes one meter tick per level, so a test can read what was told right after the levels it fed.
// All timing comes from the manual clock: n ticks are n times 0.12 s.
class GoogleCloudSpeechTranscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The source must also be made the default one, because startRecording is given no source name
    // and has no microphone to open without a default.
    backend->setSource("mic", {48000, 1});
    backend->setDefaultSource("mic");
    transcriber.setLevelSource(levels);
  }

  void start(MeteringMode mode) {
    const auto started = transcriber.startRecording(mode);
    ASSERT_TRUE(started) << started.error().message.toStdString();
    // The callbacks are set after the start because startRecording drops the ones it finds; set
    // earlier, they would be lost.
    transcriber.onMeterEvent = [this](const QString& line) { events << line; };
    transcriber.onSilence = [this] { ++silences; };
    transcriber.onSpeech = [this] { ++speeches; };
    transcriber.onPowerLevel = [this](double level) { shownLevels << level; };
  }

  // Feeds the levels, one a tick, and lets their ticks pass.
  void feed(std::initializer_list<float> powers) {
    for (const float power : powers) {
      // The level goes in before the clock moves, since the tick reads it during the advance.
      levels->next = power;
      clock.advance(GoogleCloudSpeechTranscriber::meterInterval);
    }
  }
  void feedFor(int ticks, float power) {
    for (int i = 0; i < ticks; ++i) feed({power});
  }

  // Calibrates an answer recording to `baseline` (five ticks, the last 0.60 s in).
  void calibrate(float baseline) {
    start(MeteringMode::answer);
    feedFor(5, baseline);
    ASSERT_EQ(transcriber.baselinePower(), baseline);
  }

  // Declared first and so destroyed last: the transcriber is given this clock's address.
  ManualClock clock;
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  std::shared_ptr<FedLevels> levels = std::make_shared<FedLevels>();
  GoogleCloudSpeechTranscriber transcriber{backend, &clock};
  QStringList events;
  QList<double> shownLevels;
  int silences = 0;
  int speeches = 0;
};

}  // namespace

TEST_F(GoogleCloudSpeechTranscriberTest, TheQuieterHalfOfTheFirstTicksSetsTheFloorAndTheStartThreshold) {
  start(MeteringMode::answer);
  // A word said while calibrating does not raise the floor.
  feed({-62, -62, -40, -62});
  EXPECT_EQ(transcriber.baselinePower(), std::nullopt) << "still within the first 0.55 s";
  // The fifth tick, at 0.60 s, closes the calibration. Sorted, the levels are -62, -62, -62, -55
  // and -40, so the quieter half holds nothing but -62.
  feed({-55});
  EXPECT_EQ(transcriber.baselinePower(), -62.0f);
  // The start threshold is 10 dB above the floor but at least -50 dB. Here -62 + 10 gives -52,
  // which -51 would have passed, so its silence shows that the -50 limit applies.
  feed({-51, -49});
  EXPECT_EQ(events, (QStringList{"baseline_ready db=-62.0", "speech_candidate power=-49.0 threshold=-50.0"}))
      << "a quiet room's threshold is the -50 dB floor";

  transcriber.cancel();
  events.clear();
  start(MeteringMode::answer);
  // The first five levels calibrate to -35, which puts the threshold at -25: -26 stays below it
  // and -24 crosses it.
  feed({-35, -35, -20, -35, -30, -26, -24});
  EXPECT_EQ(events, (QStringList{"baseline_ready db=-35.0", "speech_candidate power=-24.0 threshold=-25.0"}));
}

TEST_F(GoogleCloudSpeechTranscriberTest, SpeechIsConfirmedAfterALoudStretchAndEndsAfterTrailingQuiet) {
  calibrate(-45);
  feed({-10, -45});
  EXPECT_EQ(events.last(), "speech_candidate power=-10.0 threshold=-35.0");
  EXPECT_FALSE(events.join(' ').contains("speech_detected")) << "one loud tick is no speech";

  // A peak of -10 dB puts the end 14 dB below it, at -24 dB.
  feed({-10, -12});
  EXPECT_EQ(events.last(), "speech_detected power=-12.0 baseline=-45.0");
  // Reaching the end threshold is enough: -23 is still speech, while exactly -24 opens the
  // trailing quiet.
  feed({-23, -24});
  EXPECT_EQ(events.last(), "utterance_end_candidate power=-24.0 threshold=-24.0");
  // The quiet is counted from the candidate tick, so seven more ticks make 0.84 s and the eighth,
  // at 0.96 s, submits.
  feedFor(7, -40);
  EXPECT_EQ(silences, 0) << "0.84 s of quiet is not enough";
  feed({-40});
  EXPECT_EQ(silences, 1);
  EXPECT_EQ(events.last(), "utterance_end_submit power=-40.0");

  // Ended: nothing more is told, but the level keeps coming.
  const qsizetype shown = shownLevels.size();
  const qsizetype told = events.size();
  feed({-5, -5, -60, -60});
  EXPECT_EQ(silences, 1);
  EXPECT_EQ(events.size(), told);
  EXPECT_EQ(shownLevels.size(), shown + 4);
  // The last level fed is -60 dB, below the -58 dB at which the shown level reaches zero.
  EXPECT_EQ(shownLevels.last(), 0.0);

  // With a peak of -30 dB the floor's margin wins: the end lies at -38 dB.
  transcriber.cancel();
  events.clear();
  calibrate(-45);
  // The higher of two limits ends the utterance: 14 dB below the peak, here -44, or 7 dB above the
  // floor, here -38. For the peak of -10 above, the same pair was -24 and -38.
  feed({-30, -30, -38});
  EXPECT_EQ(events.last(), "utterance_end_candidate power=-38.0 threshold=-38.0");
}

TEST_F(GoogleCloudSpeechTranscriberTest, AnUtteranceEndsAfterTenSecondsOfSpeechAndAnOwnerMayFinishFromItsCallback) {
  calibrate(-60);
  QString finishedFile;
  // Replaced after `calibrate`, whose start installs the counting callback. Finishing in here
  // takes the recorder away while the tick that called is still running, so that tick must not
  // rely on it afterwards.
  transcriber.onSilence = [&] {
    ++silences;
    // A failed finish becomes an empty name, which the check below catches.
    finishedFile = transcriber.finishRecording().value_or(QString());
  };
  feed({-20});  // the utterance starts here
  // A steady -20 does not fall to the end threshold of -34, so the length limit alone can end this
  // utterance. 83 ticks are 9.96 s and the next one makes 10.08 s.
  feedFor(83, -20);
  EXPECT_EQ(silences, 0) << "9.96 s";
  feed({-20});
  EXPECT_EQ(silences, 1);
  EXPECT_EQ(events.last(), "utterance_max_duration");
  EXPECT_FALSE(finishedFile.isEmpty());
  EXPECT_EQ(transcriber.recorder(), nullptr);
  feedFor(3, -20);
  EXPECT_EQ(silences, 1);
}

TEST_F(GoogleCloudSpeechTranscriberTest, BargeInWaitsOutTheStartAndNeedsAnUnbrokenLoudStretch) {
  start(MeteringMode::bargeIn);
  feed({-10, -10});  // 0.12 and 0.24 s: not judged
  feed({-10});       // 0.36 s: the stretch starts
  feed({-10, -10});
  EXPECT_EQ(speeches, 0);
  // The stretch is measured from its first loud tick, from 0.36 s to 0.72 s, and not from the
  // start of the recording.
  feed({-10});  // 0.72 s: 0.36 s of loud input
  EXPECT_EQ(speeches, 1);
  feedFor(5, -5);
  EXPECT_EQ(speeches, 1);

  transcriber.cancel();
  speeches = 0;
  start(MeteringMode::bargeIn);
  // The level must be above -24 dB. The -24 tick at 0.60 s resets the stretch, which starts anew
  // at 0.72 s and is long enough at 1.08 s, the ninth tick.
  feed({-60, -60, -10, -10, -24, -10, -10, -10});
  EXPECT_EQ(speeches, 0) << "a tick at the threshold breaks the stretch";
  feed({-10});
  EXPECT_EQ(speeches, 1);
  EXPECT_TRUE(events.isEmpty()) << "barge-in tells no events";
}

TEST_F(GoogleCloudSpeechTranscriberTest, LevelsMapFromMinus58ToMinus12Decibels) {
  // The scale is linear over 46 dB and clamped at both ends: -35 gives (-35 + 58) / 46 = 0.5.
  for (const auto& [power, level] :
       QList<std::pair<float, double>>{{-70, 0}, {-58, 0}, {-35, 0.5}, {-12, 1}, {-5, 1}, {0, 1}}) {
    EXPECT_DOUBLE_EQ(GoogleCloudSpeechTranscriber::levelForPower(power), level) << power;
  }
  start(MeteringMode::bargeIn);
  feed({-35, -70});
  EXPECT_EQ(shownLevels, (QList<double>{0.5, 0.0})) << "reported from the first tick, in either mode";
}

TEST_F(GoogleCloudSpeechTranscriberTest, TheRecordingIsAPrivate16kMonoWavThatCancelDeletesAndFinishKeeps) {
  start(MeteringMode::answer);
  const QString first = transcriber.recordingURL().value();
  const QFileInfo folder(QFileInfo(first).absolutePath());
  EXPECT_TRUE(folder.fileName().startsWith("quiz-stt-"));
  EXPECT_EQ(folder.absolutePath(), *ModelServicePaths::outputFolder());
  // The mask keeps the group and other bits, so whatever the owner may do is not judged here.
  EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
  EXPECT_EQ(backend->openStreams(), std::vector<QString>{"mic"});

  // A new start deletes the earlier file and drops its callbacks.
  ASSERT_TRUE(transcriber.startRecording(MeteringMode::answer));
  // The restart above calls startRecording directly; the fixture's `start` would have set these
  // callbacks again and hidden that they were dropped.
  EXPECT_EQ(transcriber.onSilence, nullptr);
  EXPECT_EQ(transcriber.onPowerLevel, nullptr);
  EXPECT_FALSE(QFileInfo::exists(first));
  const QString second = transcriber.recordingURL().value();
  EXPECT_NE(second, first);
  transcriber.cancel();
  EXPECT_FALSE(QFileInfo::exists(second));
  EXPECT_TRUE(backend->openStreams().empty());

  start(MeteringMode::answer);
  // 8000 frames go in and 8000 come out at 16000 Hz, half a second, so pushed frames are not
  // resampled on their way to the file, although the source was declared with 48000 Hz.
  backend->push("mic", 8000, 0.25f);
  const auto finished = transcriber.finishRecording();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(QFileInfo::exists(*finished));
  auto reader = AudioFileReader::open(*finished);
  ASSERT_TRUE(reader) << reader.error().message.toStdString();
  EXPECT_EQ((*reader)->sampleRate(), 16000);
  EXPECT_EQ((*reader)->channels(), 1);
  EXPECT_EQ((*reader)->frames(), 8000);
  EXPECT_EQ(transcriber.onMeterEvent, nullptr);
  EXPECT_NE(transcriber.onSilence, nullptr) << "finishing keeps the owner's silence and speech callbacks";

  const auto again = transcriber.finishRecording();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (Error{"No active recording", "GoogleCloudSpeechTranscriber", 3}));
  // After a finish there is no current recording, so cancel has no file to delete.
  transcriber.cancel();
  EXPECT_TRUE(QFileInfo::exists(*finished)) << "a finished file belongs to its owner";
}

TEST_F(GoogleCloudSpeechTranscriberTest, AMicrophoneThatCannotBeOpenedIsCode2AndLeavesNothingRunning) {
  // The backend's own stage and code do not reach the caller: this failure and the absent default
  // source below both come back as code 2.
  backend->failNextOpen({CaptureStreamFailure::Stage::ready, 5});
  const auto refused = transcriber.startRecording(MeteringMode::answer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (Error{"Could not start microphone recording", "GoogleCloudSpeechTranscriber", 2}));
  EXPECT_EQ(transcriber.recorder(), nullptr);
  EXPECT_EQ(transcriber.recordingURL(), std::nullopt);

  backend->setDefaultSource(std::nullopt);
  EXPECT_EQ(transcriber.startRecording(MeteringMode::bargeIn).error().code, 2);
  EXPECT_FALSE(transcriber.isRecording());

  // A stream the server ends stops the judging; the owner still finishes or cancels.
  backend->setDefaultSource("mic");
  start(MeteringMode::bargeIn);
  backend->endStreams("mic");
  EXPECT_FALSE(transcriber.isRecording());
  feedFor(5, -5);
  EXPECT_EQ(speeches, 0);
  // Levels are otherwise shown from the first tick, so an empty list means the meter stopped
  // together with the stream.
  EXPECT_TRUE(shownLevels.isEmpty());
  // The recorder outlives its stream, so what was captured can still be finished although
  // isRecording is already false.
  EXPECT_TRUE(transcriber.finishRecording());
}

// Quiz speech through a real sound server: a private PulseAudio daemon whose null sink's monitor
// hears what the platform voice says, and a sine source standing in for the microphone.
#include "platform/audio/AudioFileReader.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "support/AudioSignals.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class QuizSpeechSoundServerTest : public ::testing::Test {
 protected:
  void startDaemon(const QString& script = {}) {
    if (!PulseAudioDaemon::installed() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
      GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/setup installs them)";
    }
    const auto started = daemon.start(script);
    if (!started) GTEST_SKIP() << "the private sound server did not start: " << started.error().message.toStdString();
  }

  PulseAudioDaemon daemon;
};

}  // namespace

TEST_F(QuizSpeechSoundServerTest, ThePlatformVoiceSpeaksAQuestionThroughTheDefaultOutputAndEndsOnce) {
  startDaemon();
  if (IsSkipped()) return;
  auto recording = daemon.record(24000);
  ASSERT_TRUE(recording) << recording.error().message.toStdString();

  GoogleCloudQuizTTSPlayer player;  // the sound server's stream and the real clock
  int finished = 0;
  player.onPlaybackFinished = [&] { ++finished; };
  player.speakNative("Which organelle makes most of the cell's energy? 1. Mitochondria. 2. Ribosome.", std::nullopt,
                     0.48f);
  ASSERT_TRUE(waitUntil([&] { return finished > 0; })) << "no end notice";
  for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(finished, 1) << "one end, told once";
  EXPECT_FALSE(player.isPlaying());

  const auto heard = (*recording)->finish();
  ASSERT_TRUE(heard) << heard.error().message.toStdString();
  const qint64 start = AudioSignals::audibleStart(*heard, 0.02f);
  const qint64 end = AudioSignals::audibleEnd(*heard, 0.02f);
  ASSERT_LT(start, end) << "the monitor heard nothing";
  EXPECT_GT(double(end - start) / 24000, 2.0) << "a whole question was spoken";
}

TEST_F(QuizSpeechSoundServerTest, TheAnswerRecordingOfTheMicrophoneReadsBackAt16kMono) {
  startDaemon(
      QStringLiteral("load-module module-sine-source source_name=sine rate=48000 frequency=480\n"
                     "set-default-source sine\n"));
  if (IsSkipped()) return;
  GoogleCloudSpeechTranscriber transcriber;  // the sound server's microphone and the real clock
  ASSERT_TRUE(transcriber.startRecording(GoogleCloudSpeechTranscriber::MeteringMode::answer));
  int loudTicks = 0;
  transcriber.onPowerLevel = [&](double level) { loudTicks += level > 0.3 ? 1 : 0; };
  // Each tick reads what arrived since the one before: ten loud ones are over a second of the sine.
  ASSERT_TRUE(waitUntil([&] { return loudTicks >= 10; })) << "the microphone delivered nothing";
  const auto file = transcriber.finishRecording();
  ASSERT_TRUE(file) << file.error().message.toStdString();

  auto reader = AudioFileReader::open(*file);
  ASSERT_TRUE(reader) << reader.error().message.toStdString();
  EXPECT_EQ((*reader)->sampleRate(), 16000);
  EXPECT_EQ((*reader)->channels(), 1);
  ASSERT_GT((*reader)->frames(), 12000);
  std::vector<float> samples(size_t((*reader)->frames()));
  ASSERT_TRUE((*reader)->read(0, samples.data(), (*reader)->frames()));
  EXPECT_NEAR(AudioSignals::dominantFrequency(samples, 16000), 480, 480 * 0.05);
}

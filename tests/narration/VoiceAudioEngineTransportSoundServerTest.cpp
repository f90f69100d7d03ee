// The transport through the real sound server: a private PulseAudio daemon with a null sink whose
// monitor records what was played, and speech made by the real model service (built in build/bin).
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceAudioEngineTransport.h"
#include "support/AudioSignals.h"
#include "support/PulseAudioDaemon.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

TEST(VoiceAudioEngineTransportSoundServerTest, AToneAndSpeechPlayBackToBackIntoTheSoundServer) {
  if (!PulseAudioDaemon::installed()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
  PulseAudioDaemon daemon;
  const auto started = daemon.start();
  ASSERT_TRUE(started) << started.error().message.toStdString();

  const QString tone = TestEnvironment::home() + "/tone.wav";
  ASSERT_TRUE(AudioSignals::writeTone(tone, {.seconds = 1.0, .sampleRate = 22050}));
  TarnwickModelServiceClient::Options options;
  options.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
  options.log = [](const QString&) {};
  TarnwickModelServiceClient client(options);
  const auto folder = ModelServicePaths::outputFolder();
  ASSERT_TRUE(folder);
  const QString speech = *folder + "/speech.wav";
  const auto spoken = QCoro::waitFor(
      client.synthesizeKokoro("Every page can be read aloud while you follow along.", "af_heart", 1.0f, speech));
  ASSERT_TRUE(spoken) << spoken.error().message.toStdString();

  VoiceAudioEngineTransport transport;  // the sound server's stream and the real clock
  int drains = 0;
  transport.onDrained = [&] { ++drains; };
  auto recording = daemon.record(24000);
  ASSERT_TRUE(recording) << recording.error().message.toStdString();
  const auto first = transport.append(tone);
  const auto second = transport.append(speech);
  ASSERT_TRUE(first && second);
  const double total = *first + *second;
  ASSERT_GT(*second, 1.0);

  const auto played = transport.play();
  ASSERT_TRUE(played) << played.error().message.toStdString();
  ASSERT_TRUE(waitUntil([&] { return drains > 0; })) << "no drain notice";
  EXPECT_NEAR(transport.currentTime(), total, 1e-9);
  // Every chunk has played: what their ends queued for the main thread runs now, a second notice
  // with it.
  QCoreApplication::processEvents();
  EXPECT_EQ(drains, 1);

  const auto heard = (*recording)->finish();
  ASSERT_TRUE(heard) << heard.error().message.toStdString();
  const qint64 start = AudioSignals::audibleStart(*heard, 0.02f);
  const qint64 end = AudioSignals::audibleEnd(*heard, 0.02f);
  ASSERT_LT(start, end) << "the monitor heard nothing";
  // Speech may begin and end a little quieter than the threshold.
  EXPECT_NEAR(double(end - start) / 24000, total, 0.3);
  const auto toneHeard = std::span<const float>(*heard).subspan(size_t(start) + 2400, 19200);
  EXPECT_NEAR(AudioSignals::dominantFrequency(toneHeard, 24000), 440, 3);
  EXPECT_GT(AudioSignals::rms(toneHeard), 0.3);
}

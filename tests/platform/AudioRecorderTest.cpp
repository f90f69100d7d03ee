/*
 * Records from a fake capture backend into a WAV file and reads the file back to check what was
 * kept. Samples arrive only when the test pushes them, so levels and frame counts can be worked
 * out beforehand. The second test covers the ways a recording fails to begin, or ends without a
 * call to stop.
 */
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioRecorder.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Differs from the sources set up below in rate or channels, so the file must follow the requested
// format and not the microphone's.
constexpr CaptureFormat recorderTestFormat{16000, 1};
}  // namespace

TEST(AudioRecorderTest, RecordsTheMicrophoneAs16BitWavAndMetersWhatItHeardSinceTheLastReading) {
  FakeCaptureBackend backend;
  backend.setSource("mic", {48000, 2});
  backend.setDefaultSource("mic");
  const QString path = TestEnvironment::home() + "/answer.wav";
  auto recorder = AudioRecorder::record(backend, path, recorderTestFormat);
  ASSERT_TRUE(recorder) << recorder.error().message.toStdString();
  EXPECT_TRUE((*recorder)->isRecording());
  EXPECT_EQ(backend.openStreams(), std::vector<QString>{"mic"});

  // Taking a reading also clears the meter, so the order and number of these calls matter.
  EXPECT_FLOAT_EQ((*recorder)->averagePower(), AudioRecorder::silencePower) << "nothing heard yet";
  backend.push("mic", 1600, 0.5f);
  // A constant 0.5 gives 20 * log10(0.5), about -6.02 dB.
  EXPECT_NEAR((*recorder)->averagePower(), 20 * std::log10(0.5), 0.01);
  EXPECT_FLOAT_EQ((*recorder)->averagePower(), AudioRecorder::silencePower) << "each reading starts afresh";
  backend.push("mic", 1600, 0.5f);
  backend.push("mic", 3200, 0.0f);
  // A third of the 4800 frames has power 0.25 and the rest none, so the mean is 0.0833, about
  // -10.8 dB. Averaging the decibels of the two pushes would give another result.
  EXPECT_NEAR((*recorder)->averagePower(), 10 * std::log10(0.25 / 3), 0.01) << "the mean power of all it heard";

  (*recorder)->stop();
  EXPECT_FALSE((*recorder)->isRecording());
  EXPECT_TRUE(backend.openStreams().empty());
  backend.push("mic", 1600, 0.5f);
  auto reader = AudioFileReader::open(path);
  ASSERT_TRUE(reader) << reader.error().message.toStdString();
  EXPECT_EQ((*reader)->sampleRate(), 16000);
  EXPECT_EQ((*reader)->channels(), 1);
  // The three pushes before the stop add up to 1600 + 1600 + 3200 frames.
  ASSERT_EQ((*reader)->frames(), 6400) << "what came after the stop is not in the file";
  std::vector<float> samples(6400);
  ASSERT_TRUE((*reader)->read(0, samples.data(), 6400));
  // The tolerance is one step of a 16-bit sample.
  EXPECT_NEAR(samples[0], 0.5f, 1.0f / 32768);
  EXPECT_EQ(samples[6399], 0.0f);
}

TEST(AudioRecorderTest, AMicrophoneThatCannotBeOpenedLeavesNoFileAndAStreamTheServerEndsStopsTheRecording) {
  FakeCaptureBackend backend;
  const QString path = TestEnvironment::home() + "/answer.wav";
  const auto noSource = AudioRecorder::record(backend, path, recorderTestFormat);
  ASSERT_FALSE(noSource);
  EXPECT_EQ(noSource.error().domain, AudioRecorder::errorDomain());
  EXPECT_EQ(noSource.error().code, AudioRecorder::noSource);
  EXPECT_FALSE(QFileInfo::exists(path));

  // A default source has to exist now, or the next attempt would fail with noSource before a
  // stream is opened.
  backend.setSource("mic", {44100, 1});
  backend.setDefaultSource("mic");
  backend.failNextOpen({CaptureStreamFailure::Stage::connect, 3});
  const auto refused = AudioRecorder::record(backend, path, recorderTestFormat);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, AudioRecorder::streamFailed);
  EXPECT_FALSE(QFileInfo::exists(path));

  const auto noFolder =
      AudioRecorder::record(backend, TestEnvironment::home() + "/missing/answer.wav", recorderTestFormat);
  ASSERT_FALSE(noFolder);
  EXPECT_NE(noFolder.error().domain, AudioRecorder::errorDomain()) << "the file's own reason";

  auto recorder = AudioRecorder::record(backend, path, recorderTestFormat);
  ASSERT_TRUE(recorder);
  // The recording ends without stop being called, and the file stays on disk.
  backend.endStreams("mic");
  EXPECT_FALSE((*recorder)->isRecording());
  EXPECT_TRUE(QFileInfo::exists(path));
}

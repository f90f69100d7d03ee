#include "platform/audio/FakeAudioOutput.h"
#include "platform/audio/SegmentPlayer.h"
#include "support/AudioSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

constexpr int segmentOutputRate = AudioOutput::sampleRate;
constexpr qint64 segmentBlock = segmentOutputRate / 50;  // the 20 ms a sound server asks for at a time

class SegmentPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(output.start()); }

  QString tone(const QString& name, const AudioSignals::Tone& tone) {
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_TRUE(AudioSignals::writeTone(path, tone));
    return path;
  }

  // A whole file, or the range asked for; its completion notes how many frames had played.
  SegmentPlayer::Segment segment(const QString& path, qint64 start = 0, qint64 count = -1) {
    auto reader = AudioFileReader::open(path);
    EXPECT_TRUE(reader);
    const qint64 frames = count < 0 ? (*reader)->frames() - start : count;
    return {std::move(*reader), start, frames, [this] { completedAt.push_back(output.framesPlayed()); }};
  }

  void pull(double seconds) {
    for (qint64 left = qint64(seconds * segmentOutputRate); left > 0; left -= segmentBlock) {
      const auto samples = output.pull(segmentBlock);
      heard.insert(heard.end(), samples.begin(), samples.end());
    }
  }

  void pullUntilIdle() {
    for (int i = 0; i < 50 * 30 && player.pendingCount() > 0; ++i) pull(double(segmentBlock) / segmentOutputRate);
    pull(0.1);
  }

  std::span<const float> audible() const {
    const qint64 start = AudioSignals::audibleStart(heard);
    return std::span<const float>(heard).subspan(size_t(start), size_t(AudioSignals::audibleEnd(heard) - start));
  }

  FakeAudioOutput output;
  SegmentPlayer player{output};
  std::vector<float> heard;
  std::vector<qint64> completedAt;
};

}  // namespace

// A 2 s tone at 22050 Hz stereo comes out at 24000 Hz mono, shorter or longer by the rate and at
// its own pitch; it completes when its last frame has played.
TEST_F(SegmentPlayerTest, TheRateChangesTheLengthButNotThePitch) {
  const QString file = tone(QStringLiteral("a.wav"), {.seconds = 2, .sampleRate = 22050, .channels = 2});
  for (const float rate : {0.5f, 1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(rate);
    heard.clear();
    completedAt.clear();
    player.setRate(rate);
    player.schedule(segment(file));
    player.play();
    pullUntilIdle();
    player.stop();

    const double expected = 2.0 * segmentOutputRate / rate;
    ASSERT_EQ(completedAt.size(), 1u);
    const double played = double(completedAt[0] - (output.framesPlayed() - qint64(heard.size())));
    EXPECT_NEAR(played, expected, expected * 0.02);
    EXPECT_NEAR(double(audible().size()), expected, expected * 0.02);
    const auto middle = audible().subspan(audible().size() / 4, audible().size() / 2);
    EXPECT_NEAR(AudioSignals::dominantFrequency(middle, segmentOutputRate), 440, 3);
  }
}

// A segment queued while the one before still plays follows it without a break: a tone cut in two
// files sounds as one.
TEST_F(SegmentPlayerTest, SegmentsFollowEachOtherWithoutAGap) {
  const QString first = tone(QStringLiteral("first.wav"), {.seconds = 0.5});
  const QString second = tone(QStringLiteral("second.wav"), {.seconds = 0.5, .firstFrame = segmentOutputRate / 2});
  player.setRate(1.25f);
  player.schedule(segment(first));
  player.play();
  pull(0.2);
  player.schedule(segment(second));
  pullUntilIdle();

  ASSERT_EQ(completedAt.size(), 2u);
  EXPECT_NEAR(double(completedAt[0]), 0.4 * segmentOutputRate, 0.01 * segmentOutputRate);
  EXPECT_NEAR(double(completedAt[1]), 0.8 * segmentOutputRate, 0.01 * segmentOutputRate);
  const auto sound = audible();
  EXPECT_NEAR(double(sound.size()), 0.8 * segmentOutputRate, 0.01 * segmentOutputRate);
  const size_t window = segmentOutputRate / 100;
  for (size_t at = window * 2; at + window * 3 < sound.size(); at += window) {
    ASSERT_GT(AudioSignals::rms(sound.subspan(at, window)), 0.25) << "quiet 10 ms at output frame " << at;
  }
}

// Paused, the output plays silence and the play head stays; play goes on from the same frame. A
// range of a file plays only that range. A stopped queue is dropped and never completes.
TEST_F(SegmentPlayerTest, PauseKeepsThePlayHeadAndStopDropsTheQueue) {
  const QString file = tone(QStringLiteral("a.wav"), {.seconds = 1});
  player.schedule(segment(file, segmentOutputRate / 4, segmentOutputRate / 2));
  player.play();
  pull(0.2);
  player.pause();
  const size_t pausedAt = heard.size();
  pull(1.0);
  EXPECT_EQ(AudioSignals::rms(std::span<const float>(heard).subspan(pausedAt)), 0.0);
  EXPECT_TRUE(completedAt.empty());
  EXPECT_EQ(player.pendingCount(), 1);
  player.play();
  pullUntilIdle();
  ASSERT_EQ(completedAt.size(), 1u);
  EXPECT_NEAR(double(completedAt[0]), (0.5 + 1.0) * segmentOutputRate,
              0.01 * segmentOutputRate);  // the pause played nothing
  std::vector<float> sound(heard.begin(), heard.begin() + qsizetype(pausedAt));
  sound.insert(sound.end(), heard.begin() + qsizetype(pausedAt + segmentOutputRate), heard.end());
  EXPECT_NEAR(double(AudioSignals::audibleEnd(sound) - AudioSignals::audibleStart(sound)), 0.5 * segmentOutputRate,
              0.01 * segmentOutputRate);

  completedAt.clear();
  player.schedule(segment(file));
  player.schedule(segment(file));
  player.play();
  pull(0.3);
  player.stop();
  EXPECT_EQ(player.pendingCount(), 0);
  EXPECT_FALSE(player.isPlaying());
  heard.clear();
  pull(0.5);
  pull(3);
  EXPECT_TRUE(completedAt.empty());
  EXPECT_LT(AudioSignals::rms(heard), 1e-6);
}

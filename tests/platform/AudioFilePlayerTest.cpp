/*
 * Plays a short tone through a fake output that the test pulls by hand, so time advances only by
 * the samples requested and the play head can be compared with exact values. The fixture prepares
 * a player from a two-second file, and the factory it passes in keeps a pointer to the output once
 * the player asks for one. A test then plays, pulls, pauses or seeks and checks the head, the
 * audible samples and the errors. Reports of a natural end are counted only after the event loop
 * has run.
 */
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/FakeAudioOutput.h"
#include "support/AudioSignals.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr int playerOutputRate = AudioOutput::sampleRate;
constexpr qint64 playerBlock = playerOutputRate / 50;

// The factory lambda captures this and reads the fields each time it runs. The player is declared
// last and so destroyed first, while the fields its factory refers to still exist.
class AudioFilePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = TestEnvironment::home() + QStringLiteral("/tone.wav");
    // Two seconds at 48 kHz stereo: the player mixes and resamples on its way to the output.
    ASSERT_TRUE(AudioSignals::writeTone(path, {.seconds = 2, .sampleRate = 48000, .channels = 2}));
    // The factory runs at play, not here, so a test can still set outputFailure after SetUp and
    // have it apply to the output made next.
    auto prepared = AudioFilePlayer::prepare(path, [this] {
      auto made = std::make_unique<FakeAudioOutput>();
      output = made.get();
      if (!outputFailure.isEmpty()) made->failNextStart(outputFailure);
      return made;
    });
    ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
    player = std::move(*prepared);
  }

  // Pulls `seconds` of output; returns the audible samples among them.
  qint64 pull(double seconds) {
    qint64 audible = 0;
    // Rounds up to whole blocks of a fiftieth of a second: 0.5 s is 25 blocks, 0.2 s is 10. With
    // no output yet the loop just counts down and the result is 0.
    for (qint64 left = qint64(seconds * playerOutputRate); left > 0; left -= playerBlock) {
      if (!output) continue;
      // A tone has a few samples under the threshold wherever it crosses zero, so counts come out
      // slightly low; callers allow 0.05 s for this.
      for (const float sample : output->pull(playerBlock)) audible += std::abs(sample) > 0.01f ? 1 : 0;
    }
    return audible;
  }

  QString path;
  QString outputFailure;
  // Borrowed: the factory gives ownership away with the returned pointer. Null until the first
  // play, and replaced whenever another output is made.
  FakeAudioOutput* output = nullptr;
  std::unique_ptr<AudioFilePlayer> player;
};

}  // namespace

TEST_F(AudioFilePlayerTest, ThePlayHeadFollowsWhatHasPlayedAndHoldsWhilePaused) {
  EXPECT_DOUBLE_EQ(player->duration(), 2.0);
  EXPECT_FALSE(player->isPlaying());
  // Nothing connects before the first play.
  EXPECT_EQ(output, nullptr);

  ASSERT_TRUE(player->play());
  qint64 heard = pull(0.5);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);

  player->pause();
  // The output keeps asking for samples during the pause, so this shows both silence and a head
  // that ignores the time passing.
  EXPECT_EQ(pull(0.5), 0);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
  EXPECT_FALSE(player->isPlaying());

  ASSERT_TRUE(player->play());
  // Only 1.5 s are left, so this pulls half a second past the end; anything sounding there would
  // push the total over 2 s.
  heard += pull(2.0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
  // The whole file was heard once: the pause neither skipped nor repeated any of it.
  EXPECT_NEAR(double(heard) / playerOutputRate, 2.0, 0.05);

  // Played to the end, it starts again from the beginning.
  ASSERT_TRUE(player->play());
  pull(0.2);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.2);
}

TEST_F(AudioFilePlayerTest, ASeekIsClampedToTheFileAndPlaysOnFromThere) {
  player->setCurrentTime(-3);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
  player->setCurrentTime(9);
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);

  // Paused, a seek only moves the head.
  player->setCurrentTime(1.5);
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(player->play());
  // From 1.5 s only half a second of the file remains, though a full second is pulled.
  const qint64 rest = pull(1.0);
  EXPECT_NEAR(double(rest) / playerOutputRate, 0.5, 0.05);

  // Playing, it goes on playing from the new place.
  player->setCurrentTime(0.5);
  // The previous pull ran to the end and stopped the player, so it has to be started again before
  // a seek during play can be tested.
  ASSERT_TRUE(player->play());
  pull(0.2);
  player->setCurrentTime(1.0);
  EXPECT_TRUE(player->isPlaying());
  // The seek replaced the head at 0.7 s with 1.0 s, and 0.4 s more gives 1.4 s.
  pull(0.4);
  EXPECT_NEAR(player->currentTime(), 1.4, 1e-9);
}

TEST_F(AudioFilePlayerTest, FilesWithoutAudioAndOutputsThatCannotStartAreErrors) {
  const QString text = TestEnvironment::home() + QStringLiteral("/notes.wav");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not audio at all");
  file.close();
  for (const QString& bad : {text, TestEnvironment::home() + QStringLiteral("/missing.wav")}) {
    EXPECT_FALSE(AudioFilePlayer::prepare(bad, [] { return std::make_unique<FakeAudioOutput>(); }));
  }

  outputFailure = QStringLiteral("no sound server");
  // The output is first made here, so its failure comes back from play rather than from prepare,
  // and the head stays at the start.
  const auto played = player->play();
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().message, QStringLiteral("no sound server"));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
  // The next try connects afresh.
  outputFailure.clear();
  EXPECT_TRUE(player->play());
}

TEST_F(AudioFilePlayerTest, AFileHeldInMemoryPlaysAtItsRateAndReportsEachNaturalEndOnce) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  auto prepared = AudioFilePlayer::prepare(file.readAll(), [this] {
    auto made = std::make_unique<FakeAudioOutput>();
    output = made.get();
    return made;
  });
  ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
  // Replaces the fixture's player, which has never played, so the output pointer can only come
  // from the new factory.
  player = std::move(*prepared);
  EXPECT_FALSE(AudioFilePlayer::prepare(QByteArray("not audio at all"), [] { return nullptr; }));

  int ends = 0;
  player->onFinished = [&] { ++ends; };
  player->setRate(2.0f);
  ASSERT_TRUE(player->play());
  qint64 heard = pull(0.5);
  EXPECT_NEAR(player->currentTime(), 1.0, 1e-9) << "half a second at double speed is a second of the file";
  // Half a second of output is left at double speed; the rest of the pull runs past the end and
  // must not report it again.
  heard += pull(1.0);
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_NEAR(double(heard) / playerOutputRate, 1.0, 0.05) << "two seconds of audio heard in one";

  // Runs that are paused or sought away from before their end report nothing.
  player->setRate(1.0f);
  ASSERT_TRUE(player->play());
  pull(0.3);
  player->setCurrentTime(1.9);
  player->pause();
  // Without the pause, this pull would cross the end only 0.1 s ahead and raise the count to 2.
  pull(1.0);
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
  ASSERT_TRUE(player->play());
  pull(0.3);
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 2);
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
}

TEST_F(AudioFilePlayerTest, APlayerPreparedOnAWorkerThreadStillTellsItsEndOnTheMainThread) {
  // Live replays prepare their player off the main thread and play it on the main thread.
  std::unique_ptr<AudioFilePlayer> handedOver;
  std::thread worker([&] {
    auto prepared = AudioFilePlayer::prepare(path, [this] {
      auto made = std::make_unique<FakeAudioOutput>();
      output = made.get();
      return made;
    });
    if (prepared) handedOver = std::move(*prepared);
  });
  // Joining first makes the worker's writes visible here before the pointer is read.
  worker.join();
  ASSERT_NE(handedOver, nullptr);
  player = std::move(handedOver);

  int ends = 0;
  player->onFinished = [&] { ++ends; };
  ASSERT_TRUE(player->play());
  pull(2.5);
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
}

#include "narration/VoiceAudioEngineTransport.h"
#include "platform/audio/FakeAudioOutput.h"
#include "support/AudioSignals.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

constexpr int outputRate = AudioOutput::sampleRate;
constexpr qint64 block = outputRate / 50;

class VoiceAudioEngineTransportTest : public ManualClockTest {
 protected:
  VoiceAudioEngineTransportTest() {
    auto fake = std::make_unique<FakeAudioOutput>();
    output = fake.get();
    transport = std::make_unique<VoiceAudioEngineTransport>(std::move(fake), &clock);
    transport->onDrained = [this] {
      ++drains;
      drainedAtFrame = output->framesPlayed();
    };
  }

  QString chunk(const QString& name, const AudioSignals::Tone& tone) {
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_TRUE(AudioSignals::writeTone(path, tone));
    return path;
  }

  double append(const QString& path) {
    const auto duration = transport->append(path);
    EXPECT_TRUE(duration) << duration.error().message.toStdString();
    return duration.value_or(0);
  }

  // Five chunks of their own frequencies; the third is at 22050 Hz, as local speech is.
  void appendFive() {
    const double seconds[] = {0.5, 0.75, 1.5, 0.5, 0.25};
    for (int i = 0; i < 5; ++i) {
      append(chunk(QStringLiteral("c%1.wav").arg(i),
                   {.frequency = 300.0 + 100 * i, .seconds = seconds[i], .sampleRate = i == 2 ? 22050 : outputRate}));
    }
  }

  static void deliver() { QCoreApplication::processEvents(); }

  // The sound server asks for audio 20 ms at a time; completions reach the transport between requests.
  std::vector<float> pull(double seconds, bool delivering = true) {
    std::vector<float> heard;
    for (qint64 left = qint64(seconds * outputRate); left > 0; left -= block) {
      const auto samples = output->pull(block);
      heard.insert(heard.end(), samples.begin(), samples.end());
      if (delivering) deliver();
    }
    return heard;
  }

  std::vector<float> pullUntilDrained(double atMost = 10) {
    std::vector<float> heard;
    const int before = drains;
    for (int i = 0; i < int(atMost * 50) && drains == before; ++i) {
      const auto samples = pull(double(block) / outputRate);
      heard.insert(heard.end(), samples.begin(), samples.end());
    }
    return heard;
  }

  static double audibleSeconds(const std::vector<float>& heard) {
    return double(AudioSignals::audibleEnd(heard) - AudioSignals::audibleStart(heard)) / outputRate;
  }

  static double openingFrequency(const std::vector<float>& heard) {
    const auto start = size_t(AudioSignals::audibleStart(heard)) + outputRate / 20;
    return AudioSignals::dominantFrequency(std::span<const float>(heard).subspan(start, outputRate / 10), outputRate);
  }

  FakeAudioOutput* output = nullptr;
  std::unique_ptr<VoiceAudioEngineTransport> transport;
  int drains = 0;
  qint64 drainedAtFrame = -1;
};

}  // namespace

// The narrator plays before its first chunk exists: the engine starts, the position stays 0 and no
// drain notice comes, and the chunk appended then plays at once.
TEST_F(VoiceAudioEngineTransportTest, PlayingAnEmptyTransportWaitsForItsFirstChunk) {
  ASSERT_TRUE(transport->play());
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_EQ(output->startCount(), 1);
  advance(2);
  pull(0.5);
  EXPECT_EQ(transport->currentTime(), 0.0);
  EXPECT_EQ(drains, 0);

  append(chunk("a.wav", {.seconds = 0.5}));
  advance(0.25);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 0.25);
  const auto heard = pullUntilDrained();
  EXPECT_EQ(drains, 1);
  EXPECT_NEAR(audibleSeconds(heard), 0.5, 0.02);
  EXPECT_FALSE(transport->isPlaying());
}

// A chunk appended while the one before plays follows it without a gap, and the drain notice waits
// for it. After the drain the position is the total; play() goes on with chunks appended since, and
// with nothing new starts again from 0.
TEST_F(VoiceAudioEngineTransportTest, AppendWhilePlayingAndPlayAfterTheDrain) {
  append(chunk("a.wav", {.seconds = 0.5}));
  ASSERT_TRUE(transport->play());
  auto heard = pull(0.3);
  append(chunk("b.wav", {.seconds = 0.5, .firstFrame = outputRate / 2}));
  const auto rest = pullUntilDrained();
  heard.insert(heard.end(), rest.begin(), rest.end());
  EXPECT_EQ(drains, 1);
  EXPECT_NEAR(double(drainedAtFrame) / outputRate, 1.0, 0.03);
  EXPECT_NEAR(audibleSeconds(heard), 1.0, 0.02);
  const auto sound = std::span<const float>(heard).subspan(size_t(AudioSignals::audibleStart(heard)));
  for (size_t at = outputRate / 50; at + outputRate / 20 < size_t(outputRate); at += outputRate / 100) {
    ASSERT_GT(AudioSignals::rms(sound.subspan(at, outputRate / 100)), 0.25) << "a gap at " << at;
  }

  EXPECT_FALSE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.0);
  advance(3);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.0);

  append(chunk("c.wav", {.frequency = 660, .seconds = 0.5}));
  ASSERT_TRUE(transport->play());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.0);
  const auto third = pullUntilDrained();
  EXPECT_NEAR(openingFrequency(third), 660, 3);
  EXPECT_NEAR(audibleSeconds(third), 0.5, 0.02);
  EXPECT_EQ(drains, 2);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.5);

  ASSERT_TRUE(transport->play());
  EXPECT_EQ(transport->currentTime(), 0.0);
  const auto again = pullUntilDrained();
  EXPECT_NEAR(openingFrequency(again), 440, 3);
  EXPECT_NEAR(audibleSeconds(again), 1.5, 0.03);
  EXPECT_EQ(drains, 3);
}

// The position follows the clock and the rate, never the audio: continuous across pause and rate
// changes, clamped to 0.5 ... 2.0 and to the total.
TEST_F(VoiceAudioEngineTransportTest, ThePositionFollowsTheClockAndTheRate) {
  append(chunk("long.wav", {.seconds = 30}));
  transport->setRate(1.5f);
  ASSERT_TRUE(transport->play());
  advance(2);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 3.0);
  ASSERT_TRUE(transport->play());  // already playing: nothing moves
  EXPECT_DOUBLE_EQ(transport->currentTime(), 3.0);
  transport->pause();
  advance(5);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 3.0);
  ASSERT_TRUE(transport->play());
  advance(1);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 4.5);

  const struct {
    float asked;
    float played;
  } rates[] = {{0.25f, 0.5f}, {2.5f, 2.0f}, {3.0f, 2.0f}, {0.75f, 0.75f}, {std::nanf(""), 0.75f}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.asked);
    const double before = transport->currentTime();
    transport->setRate(r.asked);
    EXPECT_EQ(transport->rate(), r.played);
    EXPECT_DOUBLE_EQ(transport->currentTime(), before);
    advance(2);
    EXPECT_NEAR(transport->currentTime(), before + 2 * r.played, 1e-9);
  }

  advance(100);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 30.0);  // still playing as far as the clock knows
  ASSERT_TRUE(transport->seek(-3));
  EXPECT_EQ(transport->currentTime(), 0.0);
  EXPECT_TRUE(transport->isPlaying());
  ASSERT_TRUE(transport->seek(99));
  EXPECT_DOUBLE_EQ(transport->currentTime(), 30.0);
  EXPECT_FALSE(transport->seek(std::nan("")));
}

// A seek into the middle of chunk 3 of 5 starts chunk 3 at the matching frame (of its own 22050 Hz)
// and queues 4 and 5 whole. The completion of the last chunk of the queue before the seek, still on
// its way, does not drain.
TEST_F(VoiceAudioEngineTransportTest, ASeekRebuildsTheQueueAndOldCompletionsAreIgnored) {
  appendFive();  // 0.5 + 0.75 + 1.5 + 0.5 + 0.25 = 3.5 s
  ASSERT_TRUE(transport->play());
  pull(3.7, false);  // everything has played; the completions wait for the main thread
  ASSERT_TRUE(transport->seek(1.25 + 0.9));
  deliver();
  EXPECT_EQ(drains, 0);
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 2.15);

  const auto heard = pullUntilDrained();
  EXPECT_EQ(drains, 1);
  EXPECT_NEAR(openingFrequency(heard), 500, 3);
  EXPECT_NEAR(audibleSeconds(heard), 0.6 + 0.5 + 0.25, 0.02);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 3.5);

  // Paused, a seek waits with the new queue in place.
  ASSERT_TRUE(transport->seek(3.25));
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 3.25);
  ASSERT_TRUE(transport->play());
  const auto last = pullUntilDrained();
  EXPECT_NEAR(openingFrequency(last), 700, 3);
  EXPECT_NEAR(audibleSeconds(last), 0.25, 0.02);
}

// Seeking to the very end while playing leaves nothing to play: the drain comes at once rather
// than never. Paused at the end, play() rebuilds the queue from 0. A last chunk whose copy cannot
// be opened is skipped and the drain follows the chunk before it.
TEST_F(VoiceAudioEngineTransportTest, NothingLeftToPlayDrainsAtOnce) {
  append(chunk("a.wav", {.seconds = 0.5}));
  append(chunk("b.wav", {.seconds = 0.5}));
  ASSERT_TRUE(transport->play());
  ASSERT_TRUE(transport->seek(1.0));
  deliver();
  EXPECT_EQ(drains, 1);
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.0);

  // Paused at the very end with the queue built there, play() starts again from 0 and really plays.
  ASSERT_TRUE(transport->seek(1.0));
  ASSERT_TRUE(transport->play());
  EXPECT_EQ(transport->currentTime(), 0.0);
  EXPECT_NEAR(audibleSeconds(pullUntilDrained()), 1.0, 0.02);
  EXPECT_EQ(drains, 2);

  QFile copy(transport->audioFiles().last());
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
  copy.write("no longer audio");
  copy.close();
  ASSERT_TRUE(transport->play());
  EXPECT_NEAR(audibleSeconds(pullUntilDrained()), 0.5, 0.02);
  EXPECT_EQ(drains, 3);
}

// Truncating while chunk 4 plays moves the position to the end of chunk 2 and stops there (with the
// drain notice, since playback has reached the end of what is left); while chunk 1 plays it keeps
// playing; keeping more chunks than exist changes nothing. Removed copies are deleted.
TEST_F(VoiceAudioEngineTransportTest, TruncationKeepsTheFirstChunks) {
  appendFive();
  const QStringList copies = transport->audioFiles();
  ASSERT_TRUE(transport->play());
  advance(0.3);
  ASSERT_TRUE(transport->truncate(10));
  EXPECT_EQ(transport->chunkCount(), 5);
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 0.3);

  ASSERT_TRUE(transport->truncate(4));  // while chunk 1 plays
  EXPECT_EQ(transport->chunkCount(), 4);
  EXPECT_FALSE(QFile::exists(copies[4]));
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 0.3);
  const auto heard = pullUntilDrained();
  EXPECT_NEAR(audibleSeconds(heard), 3.25 - 0.3, 0.03);
  EXPECT_EQ(drains, 1);

  ASSERT_TRUE(transport->seek(2.9));  // into chunk 4, playing again
  ASSERT_TRUE(transport->play());
  advance(0.1);
  ASSERT_TRUE(transport->truncate(2));
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.25);
  EXPECT_EQ(transport->audioFiles(), copies.mid(0, 2));
  EXPECT_FALSE(QFile::exists(copies[2]));
  EXPECT_FALSE(QFile::exists(copies[3]));
  deliver();
  EXPECT_EQ(drains, 2);
  advance(1);
  EXPECT_DOUBLE_EQ(transport->currentTime(), 1.25);

  ASSERT_TRUE(transport->truncate(-1));  // counts as 0
  EXPECT_EQ(transport->chunkCount(), 0);
  EXPECT_EQ(transport->totalDuration(), 0.0);
}

// reset() deletes the private folder with every copy; completions of the old queue that arrive
// afterwards change nothing, and the next append makes a folder of a new name.
TEST_F(VoiceAudioEngineTransportTest, ResetDeletesTheCopiesAndIgnoresLateCompletions) {
  append(chunk("a.wav", {.seconds = 0.25}));
  append(chunk("b.wav", {.seconds = 0.25}));
  const QString folder = transport->storageDirectory();
  ASSERT_TRUE(QDir(folder).exists());
  transport->setRate(1.5f);
  ASSERT_TRUE(transport->play());
  pull(0.5, false);
  transport->reset();
  deliver();
  EXPECT_EQ(drains, 0);
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_EQ(transport->chunkCount(), 0);
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_EQ(transport->currentTime(), 0.0);
  EXPECT_EQ(transport->rate(), 1.5f);

  append(chunk("c.wav", {.seconds = 0.25}));
  EXPECT_NE(transport->storageDirectory(), folder);
  EXPECT_TRUE(QDir(transport->storageDirectory()).exists());
}

// The copies are named by index, a UUID and the source's extension, in one private folder named
// "tarnwick-narration-<UUID>" inside $XDG_RUNTIME_DIR/Tarnwick; the sources stay where they were.
TEST_F(VoiceAudioEngineTransportTest, CopiesAreNamedByIndexInOnePrivateFolder) {
  const QStringList sources = {
      chunk("first.wav", {.seconds = 0.1}),
      chunk("second.mp3", {.seconds = 0.3, .format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}),
      chunk("third.wav", {.seconds = 0.1})};
  for (const QString& source : sources) append(source);
  EXPECT_NEAR(transport->totalDuration(), 0.5, 0.06);

  const QString folder = transport->storageDirectory();
  const QString uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
  EXPECT_EQ(QFileInfo(folder).absolutePath(), TestEnvironment::runtimeDir() + "/Tarnwick");
  EXPECT_TRUE(QRegularExpression("^tarnwick-narration-" + uuid + "$").match(QFileInfo(folder).fileName()).hasMatch());
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const QStringList expected = {"0000-" + uuid + "\\.wav", "0001-" + uuid + "\\.mp3", "0002-" + uuid + "\\.wav"};
  ASSERT_EQ(transport->audioFiles().size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QFileInfo copy(transport->audioFiles()[i]);
    EXPECT_EQ(copy.absolutePath(), folder);
    EXPECT_TRUE(QRegularExpression("^" + expected[i] + "$").match(copy.fileName()).hasMatch())
        << copy.fileName().toStdString();
    EXPECT_TRUE(QFile::exists(sources[i]));
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

// A missing or corrupt chunk makes append fail and leaves the transport as it was; an output that
// cannot start makes play fail and the transport stays not playing.
TEST_F(VoiceAudioEngineTransportTest, FailuresChangeNothing) {
  const QString corrupt = TestEnvironment::home() + "/corrupt.wav";
  QFile file(corrupt);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("RIFF\x10\0\0\0WAVEfmt garbage", 24);
  file.close();
  for (const QString& bad : {TestEnvironment::home() + "/missing.wav", corrupt}) {
    const auto appended = transport->append(bad);
    ASSERT_FALSE(appended);
    EXPECT_FALSE(appended.error().message.isEmpty());
    EXPECT_EQ(transport->chunkCount(), 0);
    EXPECT_TRUE(transport->storageDirectory().isEmpty());
  }

  append(chunk("a.wav", {.seconds = 1}));
  output->failNextStart("Connection refused");
  const auto played = transport->play();
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().message, "Connection refused");
  EXPECT_FALSE(transport->isPlaying());
  advance(1);
  EXPECT_EQ(transport->currentTime(), 0.0);
  EXPECT_EQ(transport->append(corrupt).has_value(), false);
  EXPECT_EQ(transport->chunkCount(), 1);

  ASSERT_TRUE(transport->play());
  EXPECT_NEAR(audibleSeconds(pullUntilDrained()), 1.0, 0.02);
}

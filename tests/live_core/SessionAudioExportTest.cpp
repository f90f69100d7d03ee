/*
 * Checks that the recorded parts of a session are joined into one audio file, each placed at its
 * start offset in milliseconds. The tests write sine parts of known pitch, run the export, decode
 * the result and measure tone strength or loudness in time windows, which shows what plays when
 * and how loudly. Failed exports are checked for what they leave behind: the previous output has
 * to stay as it was, and no partial file may remain.
 */
#include "live_core/SessionAudioExport.h"

#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"
#include "support/AudioSignals.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>

namespace {

struct Tone {
  double frequency;
  double seconds;
  int sampleRate = 48000;
  int channels = 1;
};

// A sine part as a recorder writes one: AAC through the writer, in capture-sized pieces.
QString writePart(const QString& name, const Tone& tone) {
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  auto writer = AacFileWriter::create(path, tone.sampleRate, tone.channels);
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. Hence the separate early return.
  EXPECT_TRUE(writer) << writer.error().message.toStdString();
  if (!writer) return path;
  // A tone of 0 seconds gives 0 frames: the loop is skipped and the file is closed with no audio
  // in it, which is how a part without audio is made.
  const auto frames = qint64(std::llround(tone.seconds * tone.sampleRate));
  std::vector<float> piece;
  for (qint64 start = 0; start < frames; start += 4096) {
    // The last piece is shorter: 10 s at 48 kHz is 480000 frames, or 117 full pieces and one of
    // 768.
    const qint64 n = std::min<qint64>(4096, frames - start);
    piece.assign(size_t(n * tone.channels), 0);
    // The phase comes from `start + f`, the position in the whole tone. Starting again at 0 for
    // each piece would put a jump, and so other frequencies, at every 4096th frame.
    for (qint64 f = 0; f < n; ++f) {
      const auto value =
          float(0.5 * std::sin(2 * std::numbers::pi * tone.frequency * double(start + f) / tone.sampleRate));
      // Samples are interleaved, with the same value in each channel, so averaging the channels
      // later gives the tone back at its full level of 0.5.
      for (int c = 0; c < tone.channels; ++c) piece[size_t(f * tone.channels + c)] = value;
    }
    EXPECT_TRUE((*writer)->write(piece.data(), n));
  }
  // The file has to be finished before its path is handed out, since the export reads it next.
  EXPECT_TRUE((*writer)->close());
  return path;
}

RecordedAudioPart exportPart(const QString& path, qint64 startMs) { return {QUrl::fromLocalFile(path), startMs}; }

// The joined file decoded, its channels averaged.
struct Decoded {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> mono;

  double seconds() const { return double(mono.size()) / sampleRate; }
  // The samples from `from` up to but not including `to`, in seconds. Only `to` is cut to the
  // length of the audio, so `from` has to lie within it.
  std::span<const float> between(double from, double to) const {
    const auto first = size_t(from * sampleRate);
    const auto last = std::min(mono.size(), size_t(to * sampleRate));
    return std::span<const float>(mono).subspan(first, last - first);
  }
  double amplitude(double from, double to, double frequency) const {
    return AudioSignals::toneAmplitude(between(from, to), sampleRate, frequency);
  }
};

Decoded decode(const QString& path) {
  Decoded decoded;
  auto reader = AudioFileReader::open(path);
  EXPECT_TRUE(reader) << reader.error().message.toStdString();
  if (!reader) return decoded;
  decoded.sampleRate = (*reader)->sampleRate();
  decoded.channels = (*reader)->channels();
  std::vector<float> frames(size_t((*reader)->frames() * decoded.channels));
  const auto read = (*reader)->read(0, frames.data(), (*reader)->frames());
  EXPECT_TRUE(read);
  // Sized by the frames actually read, not by the count the file announces, so padding zeros can't
  // pass for decoded audio.
  decoded.mono.resize(size_t(read ? *read : 0));
  for (size_t f = 0; f < decoded.mono.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < decoded.channels; ++c) sum += frames[f * size_t(decoded.channels) + size_t(c)];
    decoded.mono[f] = sum / float(decoded.channels);
  }
  return decoded;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  // The marker keeps a missing file apart from an empty one, so a comparison with expected
  // contents fails on a deleted output.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Source parts go into the home folder and the output into `session` below it, so a listing of
// `session` shows just what the export left there.
class SessionAudioExportTest : public ::testing::Test {
 protected:
  QString session = QDir(TestEnvironment::home()).filePath(QStringLiteral("session"));
  QString output = QDir(session).filePath(QStringLiteral("audio.m4a"));

  void SetUp() override { ASSERT_TRUE(QDir().mkpath(session)); }

  QStringList sessionEntries() const {
    // Hidden entries are included so that a leftover temporary file with a leading dot would be
    // noticed as well.
    return QDir(session).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
};

}  // namespace

TEST_F(SessionAudioExportTest, PartsOfOneRecorderFollowOneAnotherAndReplaceTheOldFile) {
  writeBytes(output, "an older join");
  const QString first = writePart(QStringLiteral("part.m4a"), {440, 10});
  const QString second = writePart(QStringLiteral("part-1.m4a"), {880, 5});

  const auto joined =
      exportSessionAudio({exportPart(first, 0), exportPart(second, 10'000)}, QUrl::fromLocalFile(output));
  ASSERT_TRUE(joined) << joined.error().message.toStdString();

  const Decoded audio = decode(output);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_NEAR(audio.seconds(), 15.0, 0.05);
  // The tones are written at 0.5. Windows stop 0.1 s short of the join at 10 s on both sides, so
  // any smearing by the codec there doesn't count, while a part placed noticeably off would leak
  // its pitch into the other window.
  EXPECT_GT(audio.amplitude(1, 9.9, 440), 0.4);
  EXPECT_LT(audio.amplitude(1, 9.9, 880), 0.02);
  EXPECT_GT(audio.amplitude(10.1, 14.9, 880), 0.4);
  EXPECT_LT(audio.amplitude(10.1, 14.9, 440), 0.02);
  EXPECT_EQ(sessionEntries(), QStringList{QStringLiteral("audio.m4a")});  // no partial file left
}

TEST_F(SessionAudioExportTest, OverlappingSourcesAreMixedAtTheHighestRate) {
  // The microphone covers 0 to 6 s and the device 2 to 6 s, so the result lasts 6 s. It takes 48
  // kHz, the higher of the two rates, and stereo, the larger channel count.
  const QString microphone = writePart(QStringLiteral("mic.m4a"), {440, 6, 44100, 1});
  const QString device = writePart(QStringLiteral("device.m4a"), {1000, 4, 48000, 2});

  const auto joined =
      exportSessionAudio({exportPart(microphone, 0), exportPart(device, 2000)}, QUrl::fromLocalFile(output));
  ASSERT_TRUE(joined) << joined.error().message.toStdString();

  const Decoded audio = decode(output);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_NEAR(audio.seconds(), 6.0, 0.05);
  // Alone, the microphone keeps its level; together, each source is half of the mean.
  EXPECT_GT(audio.amplitude(0.2, 1.8, 440), 0.4);
  EXPECT_LT(audio.amplitude(0.2, 1.8, 1000), 0.02);
  // Each tone of 0.5 is halved by the averaging, hence 0.25.
  EXPECT_NEAR(audio.amplitude(2.2, 5.8, 440), 0.25, 0.05);
  EXPECT_NEAR(audio.amplitude(2.2, 5.8, 1000), 0.25, 0.05);
}

TEST_F(SessionAudioExportTest, PartWithoutAudioLeavesASilentStretch) {
  const QString before = writePart(QStringLiteral("a.m4a"), {440, 2});
  // Offset 2000 has a part with no frames, and the next begins at 4000. The silence from 2 to 4 s
  // follows from the offsets: 4 s plus the last part's 1 s gives 5 s.
  const QString empty = writePart(QStringLiteral("b.m4a"), {440, 0});
  const QString after = writePart(QStringLiteral("c.m4a"), {440, 1});

  const auto joined = exportSessionAudio({exportPart(before, 0), exportPart(empty, 2000), exportPart(after, 4000)},
                                         QUrl::fromLocalFile(output));
  ASSERT_TRUE(joined) << joined.error().message.toStdString();

  const Decoded audio = decode(output);
  EXPECT_NEAR(audio.seconds(), 5.0, 0.05);
  // A sine of amplitude 0.5 has an RMS of about 0.35, comfortably above 0.2.
  EXPECT_GT(AudioSignals::rms(audio.between(0.2, 1.8)), 0.2);
  EXPECT_LT(AudioSignals::rms(audio.between(2.2, 3.8)), 0.005);
  EXPECT_GT(AudioSignals::rms(audio.between(4.2, 4.8)), 0.2);

  // With no audio in any part there is nothing to keep, and the last join stays.
  const QByteArray kept = bytesOf(output);
  EXPECT_FALSE(exportSessionAudio({exportPart(empty, 0)}, QUrl::fromLocalFile(output)));
  EXPECT_EQ(bytesOf(output), kept);
}

TEST_F(SessionAudioExportTest, UnreadablePartFailsTheJoinAndKeepsTheOldFile) {
  const QString good = writePart(QStringLiteral("good.m4a"), {440, 1});
  const QString garbage = QDir(TestEnvironment::home()).filePath(QStringLiteral("garbage.m4a"));
  writeBytes(garbage, QByteArray(4096, 'x'));
  const QString missing = QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.m4a"));
  writeBytes(output, "the previous join");

  for (const QString& bad : {garbage, missing}) {
    // The readable part comes first, so the failure concerns a later part and must still leave the
    // output untouched. Both rounds use the same output, and the second relies on the first having
    // preserved it.
    const auto joined = exportSessionAudio({exportPart(good, 0), exportPart(bad, 1000)}, QUrl::fromLocalFile(output));
    ASSERT_FALSE(joined) << bad.toStdString();
    // The message has to contain the path of the part that failed, so that it can be told from the
    // good one.
    EXPECT_TRUE(joined.error().message.contains(bad)) << joined.error().message.toStdString();
    EXPECT_EQ(bytesOf(output), "the previous join");
    EXPECT_EQ(sessionEntries(), QStringList{QStringLiteral("audio.m4a")});
  }
}

TEST_F(SessionAudioExportTest, APartAbove96kHzJoinsAt48kHz) {
  // AAC takes no rate above 96 kHz; a 192 kHz device's part is brought down rather than refused.
  const QString wide = QDir(TestEnvironment::home()).filePath(QStringLiteral("wide.wav"));
  // Written as WAV because the AAC writer behind `writePart` could not produce a part at this
  // rate.
  ASSERT_TRUE(AudioSignals::writeTone(wide, {.frequency = 440, .seconds = 0.5, .sampleRate = 192000}));

  const auto joined = exportSessionAudio({exportPart(wide, 0)}, QUrl::fromLocalFile(output));
  ASSERT_TRUE(joined) << joined.error().message.toStdString();
  const Decoded audio = decode(output);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_NEAR(audio.seconds(), 0.5, 0.05);
  EXPECT_GT(audio.amplitude(0.1, 0.4, 440), 0.3);
}

TEST_F(SessionAudioExportTest, EncoderThatCannotBeMadeIsTheExporterError) {
  // The encoder's file goes beside the output, in a folder that is not there.
  const QString good = writePart(QStringLiteral("good.m4a"), {440, 1});
  const QString nowhere = QDir(TestEnvironment::home()).filePath(QStringLiteral("gone/audio.m4a"));

  const auto joined = exportSessionAudio({exportPart(good, 0)}, QUrl::fromLocalFile(nowhere));
  ASSERT_FALSE(joined);
  // The whole error is compared, so its text, its domain string and its code are all fixed by this
  // test.
  EXPECT_EQ(joined.error(), (Error{QStringLiteral("Couldn't create audio exporter"), QStringLiteral("LiveMode"), 3}));
  // The export must not create the missing folder on its way to failing.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(nowhere).path()));
}

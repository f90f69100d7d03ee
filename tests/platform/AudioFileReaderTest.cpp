#include "platform/audio/AudioFileReader.h"
#include "platform/audio/FfmpegReader.h"
#include "support/AudioSignals.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace {

QString path(const QString& name) { return TestEnvironment::home() + QLatin1Char('/') + name; }

std::vector<float> readAll(AudioFileReader& reader) {
  std::vector<float> samples(size_t(reader.frames() * reader.channels()));
  const auto got = reader.read(0, samples.data(), reader.frames());
  EXPECT_TRUE(got) << (got ? "" : got.error().message.toStdString());
  samples.resize(size_t(got.value_or(0) * reader.channels()));
  return samples;
}

// The first channel of the middle half, away from the encoders' start and end transients.
std::vector<float> middleOfFirstChannel(const std::vector<float>& interleaved, int channels) {
  std::vector<float> out;
  const size_t frames = interleaved.size() / size_t(channels);
  for (size_t i = frames / 4; i < frames * 3 / 4; ++i) out.push_back(interleaved[i * size_t(channels)]);
  return out;
}

// Frames read at a position are the same frames as those of a read from the start, also after
// reading further on (which makes a decoder go back). Lossy decoders restart their state at a seek,
// so their samples may differ a little; a frame off would differ by far more at 440 Hz.
void expectPositionedReadsMatch(AudioFileReader& reader, const std::vector<float>& whole, float tolerance) {
  const int channels = reader.channels();
  for (const qint64 at : {reader.frames() / 2, reader.frames() / 5, reader.frames() * 3 / 4}) {
    std::vector<float> part(size_t(1000 * channels));
    const auto got = reader.read(at, part.data(), 1000);
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, 1000);
    float worst = 0;
    for (size_t i = 0; i < part.size(); ++i)
      worst = std::max(worst, std::abs(part[i] - whole[size_t(at * channels) + i]));
    EXPECT_LE(worst, tolerance) << "at frame " << at;
  }
  std::vector<float> tail(64);
  EXPECT_EQ(reader.read(reader.frames(), tail.data(), 1).value_or(-1), 0);
}

}  // namespace

// Every format libsndfile writes is read back with its rate, channels and length, and the tone in it.
TEST(AudioFileReaderTest, FormatsOnDiskReadBackWithTheirToneRateAndLength) {
  const struct {
    const char* name;
    int format;
    int sampleRate;
    int channels;
    double frameTolerance;  // compressed formats may pad or trim a little
  } cases[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 0},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24000, 1, 0},
      {"tone.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 0},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 0.06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QString::fromLatin1(c.name));
    ASSERT_TRUE(
        AudioSignals::writeTone(file, {.sampleRate = c.sampleRate, .channels = c.channels, .format = c.format}));
    auto reader = AudioFileReader::open(file);
    ASSERT_TRUE(reader) << reader.error().message.toStdString();
    EXPECT_EQ((*reader)->sampleRate(), c.sampleRate);
    EXPECT_EQ((*reader)->channels(), c.channels);
    EXPECT_NEAR(double((*reader)->frames()), c.sampleRate, c.sampleRate * c.frameTolerance);
    EXPECT_NEAR((*reader)->duration(), 1.0, 0.001 + c.frameTolerance);
    const auto whole = readAll(**reader);
    EXPECT_NEAR(AudioSignals::dominantFrequency(middleOfFirstChannel(whole, c.channels), c.sampleRate), 440, 1);
    expectPositionedReadsMatch(**reader, whole, c.frameTolerance > 0 ? 0.02f : 0.0f);
  }
}

// FFmpeg reads what libsndfile does not (AAC in M4A, here from memory) and MP3 as well; both from a
// file and from bytes.
TEST(AudioFileReaderTest, FfmpegReadsAacAndMp3FromFilesAndMemory) {
  QFile fixture(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/fixtures/audio/tone-440hz-16khz.m4a"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray aac = fixture.readAll();
  const QString mp3File = path(QStringLiteral("tone.mp3"));
  ASSERT_TRUE(AudioSignals::writeTone(
      mp3File, {.seconds = 2, .sampleRate = 22050, .format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}));
  QFile mp3(mp3File);
  ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
  const QByteArray mp3Bytes = mp3.readAll();

  const struct {
    const char* name;
    std::function<Result<std::unique_ptr<AudioFileReader>>()> open;
    int sampleRate;
    double seconds;
  } cases[] = {
      {"m4a from memory", [&] { return AudioFileReader::open(aac); }, 16000, 0.5},
      {"m4a through FFmpeg", [&] { return FfmpegReader::open(aac); }, 16000, 0.5},
      {"mp3 file through FFmpeg", [&] { return FfmpegReader::open(mp3File); }, 22050, 2},
      {"mp3 from memory", [&] { return AudioFileReader::open(mp3Bytes); }, 22050, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = c.open();
    ASSERT_TRUE(reader) << reader.error().message.toStdString();
    EXPECT_EQ((*reader)->sampleRate(), c.sampleRate);
    EXPECT_EQ((*reader)->channels(), 1);
    EXPECT_NEAR((*reader)->duration(), c.seconds, 0.07);  // encoder delay and padding
    const auto whole = readAll(**reader);
    EXPECT_EQ(qint64(whole.size()), (*reader)->frames());
    EXPECT_NEAR(AudioSignals::dominantFrequency(middleOfFirstChannel(whole, 1), c.sampleRate), 440, 1);
    expectPositionedReadsMatch(**reader, whole, 0.02f);
  }
}

TEST(AudioFileReaderTest, WhatIsNotAudioIsAnErrorNotACrash) {
  const QString wav = path(QStringLiteral("real.wav"));
  ASSERT_TRUE(AudioSignals::writeTone(wav, {}));
  QFile real(wav);
  ASSERT_TRUE(real.open(QIODevice::ReadOnly));
  const QByteArray header = real.read(30);
  auto write = [](const QString& file, const QByteArray& bytes) {
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return file;
  };
  const QString text = write(path(QStringLiteral("notes.wav")), "These are words, not sound.\n");
  const QString cut = write(path(QStringLiteral("cut.wav")), header);
  QByteArray noise(4096, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) % 251);
  const QString garbage = write(path(QStringLiteral("noise.mp3")), noise);

  for (const QString& file : {path(QStringLiteral("missing.wav")), TestEnvironment::home(), text, cut, garbage}) {
    SCOPED_TRACE(file.toStdString());
    const auto reader = AudioFileReader::open(file);
    ASSERT_FALSE(reader);
    EXPECT_FALSE(reader.error().message.isEmpty());
  }
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not audio at all"), header, noise}) {
    EXPECT_FALSE(AudioFileReader::open(bytes)) << bytes.size() << " bytes";
  }
}

#include "platform/audio/AacFileWriter.h"

#include "platform/audio/AudioFileReader.h"
#include "support/AudioSignals.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace {

QString pathFor(const QString& name) { return QDir(TestEnvironment::home()).filePath(name); }

std::vector<float> sine(double frequency, int rate, qint64 firstFrame, qint64 frames) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (qint64 f = 0; f < frames; ++f) {
    samples[size_t(f)] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(firstFrame + f) / rate));
  }
  return samples;
}

QByteArray plane(const std::vector<float>& samples) {
  QByteArray bytes(qsizetype(samples.size() * sizeof(float)), Qt::Uninitialized);
  std::memcpy(bytes.data(), samples.data(), size_t(bytes.size()));
  return bytes;
}

}  // namespace

// Captured buffers of odd sizes (not the encoder's frame size) come back whole, at the source's
// rate and channel count, with the tone they held.
TEST(AacFileWriterTest, CapturedBuffersDecodeBackAtTheSourceFormat) {
  const QString path = pathFor(QStringLiteral("part.m4a"));
  auto writer = AacFileWriter::create(path, 44100, 2);
  ASSERT_TRUE(writer) << writer.error().message.toStdString();
  qint64 written = 0;
  for (int i = 0; i < 60; ++i) {
    const qint64 n = 700 + 13 * i;
    const auto left = sine(440, 44100, written, n);
    const auto right = sine(660, 44100, written, n);
    ASSERT_TRUE((*writer)->write(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                                               .sampleRate = 44100,
                                               .channelCount = 2,
                                               .frameLength = n,
                                               .planes = {plane(left), plane(right)}}));
    written += n;
  }
  ASSERT_TRUE((*writer)->close());
  EXPECT_FALSE((*writer)->write(sine(440, 44100, 0, 10).data(), 10));  // closed

  auto reader = AudioFileReader::open(path);
  ASSERT_TRUE(reader) << reader.error().message.toStdString();
  EXPECT_EQ((*reader)->sampleRate(), 44100);
  EXPECT_EQ((*reader)->channels(), 2);
  EXPECT_NEAR(double((*reader)->frames()), double(written), 1024);
  std::vector<float> frames(size_t((*reader)->frames() * 2));
  ASSERT_TRUE((*reader)->read(0, frames.data(), (*reader)->frames()));
  std::vector<float> left, right;
  for (size_t f = 4410; f + 4410 < frames.size() / 2; ++f) {
    left.push_back(frames[2 * f]);
    right.push_back(frames[2 * f + 1]);
  }
  EXPECT_NEAR(AudioSignals::dominantFrequency(left, 44100), 440, 2);
  EXPECT_NEAR(AudioSignals::dominantFrequency(right, 44100), 660, 2);
}

// A device running above what AAC takes (96 kHz) still records: its audio is converted down to a
// rate the encoder takes, keeping its length and its tones.
TEST(AacFileWriterTest, InputFasterThanTheEncoderTakesIsConvertedDownAndKeepsItsLengthAndTone) {
  const struct {
    int rate;
    int encoded;
    bool captured;  // written as captured buffers, else as interleaved frames
  } cases[] = {{192000, 48000, true}, {176400, 44100, false}, {96000, 96000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(AacFileWriter::encodedRateFor(c.rate), c.encoded);
    const QString path = pathFor(QStringLiteral("fast-%1.m4a").arg(c.rate));
    auto writer = AacFileWriter::create(path, c.rate, 2);
    ASSERT_TRUE(writer) << writer.error().message.toStdString();
    EXPECT_EQ((*writer)->sampleRate(), c.rate);
    EXPECT_EQ((*writer)->encodedSampleRate(), c.encoded);
    const qint64 piece = 4096;
    qint64 written = 0;
    while (written < c.rate) {
      const auto left = sine(440, c.rate, written, piece);
      const auto right = sine(660, c.rate, written, piece);
      if (c.captured) {
        ASSERT_TRUE((*writer)->write(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                                                   .sampleRate = double(c.rate),
                                                   .channelCount = 2,
                                                   .frameLength = piece,
                                                   .planes = {plane(left), plane(right)}}));
      } else {
        std::vector<float> frames;
        for (qint64 f = 0; f < piece; ++f) frames.insert(frames.end(), {left[size_t(f)], right[size_t(f)]});
        ASSERT_TRUE((*writer)->write(frames.data(), piece));
      }
      written += piece;
    }
    ASSERT_TRUE((*writer)->close());

    auto reader = AudioFileReader::open(path);
    ASSERT_TRUE(reader) << reader.error().message.toStdString();
    EXPECT_EQ((*reader)->sampleRate(), c.encoded);
    const double seconds = double(written) / c.rate;
    EXPECT_NEAR(double((*reader)->frames()) / c.encoded, seconds, 0.05);
    std::vector<float> frames(size_t((*reader)->frames() * 2));
    ASSERT_TRUE((*reader)->read(0, frames.data(), (*reader)->frames()));
    std::vector<float> left, right;
    for (size_t f = size_t(c.encoded / 10); f + size_t(c.encoded / 10) < frames.size() / 2; ++f) {
      left.push_back(frames[2 * f]);
      right.push_back(frames[2 * f + 1]);
    }
    EXPECT_NEAR(AudioSignals::dominantFrequency(left, c.encoded), 440, 2);
    EXPECT_NEAR(AudioSignals::dominantFrequency(right, c.encoded), 660, 2);
  }
}

TEST(AacFileWriterTest, WritesFromTwoThreadsAllArrive) {
  const QString path = pathFor(QStringLiteral("shared.m4a"));
  auto writer = AacFileWriter::create(path, 16000, 1);
  ASSERT_TRUE(writer);
  auto feed = [&] {
    const auto piece = sine(300, 16000, 0, 160);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE((*writer)->write(piece.data(), 160));
  };
  std::thread first(feed);
  std::thread second(feed);
  first.join();
  second.join();
  ASSERT_TRUE((*writer)->close());
  auto reader = AudioFileReader::open(path);
  ASSERT_TRUE(reader);
  EXPECT_NEAR(double((*reader)->frames()), 32000, 1024);
}

TEST(AacFileWriterTest, WhatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
  const struct {
    QString path;
    int rate, channels;
  } cases[] = {
      {pathFor(QStringLiteral("missing-folder/part.m4a")), 48000, 1},
      {pathFor(QStringLiteral("no-channels.m4a")), 48000, 0},
  };
  for (const auto& c : cases) {
    const auto writer = AacFileWriter::create(c.path, c.rate, c.channels);
    ASSERT_FALSE(writer) << c.path.toStdString();
    EXPECT_FALSE(writer.error().message.isEmpty());
    EXPECT_FALSE(QFile::exists(c.path)) << c.path.toStdString();
  }

  auto mono = AacFileWriter::create(pathFor(QStringLiteral("mono.m4a")), 48000, 1);
  ASSERT_TRUE(mono);
  EXPECT_FALSE((*mono)->write(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                                            .sampleRate = 48000,
                                            .channelCount = 2,
                                            .frameLength = 1,
                                            .planes = {plane({0}), plane({0})}}));
}

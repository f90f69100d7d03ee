/*
 * Checks how queued chunks of differing rates become one mono buffer at a requested rate. Chunks
 * are placed on a common timeline by their end times, and the mix reports the time it reaches,
 * which a caller passes back as `after` so that the next mix skips what was already covered. The
 * tests pin down the covered range, the averaging of overlaps and the choice of source samples.
 */
#include "live_core/PendingAudioMix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// `seconds` of audio at `rate` ending at media time `end`; sample i is value(i).
AudioChunk mixChunk(double rate, double seconds, double end, const std::function<float(size_t)>& value) {
  AudioChunk made{.sampleRate = rate, .channels = {}, .capturedAtUptime = end};
  std::vector<float> samples(size_t(rate * seconds));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = value(i);
  made.channels.push_back(std::move(samples));
  return made;
}

AudioChunk level(double rate, double seconds, double end, float value) {
  return mixChunk(rate, seconds, end, [value](size_t) { return value; });
}

float frame(const MixedAudio& mixed, qint64 index) { return mixed.buffer.floatSample(0, index); }

}  // namespace

TEST(PendingAudioMixTest, CoversWhatLiesAfterTheMixedThroughTimeAndNoMoreThanThirtySeconds) {
  std::vector<AudioChunk> backlog;
  // One-second chunks ending at 101 to 145, so together they cover 100 to 145. The mix keeps 30 s
  // of that: 30 x 16000 = 480000 frames reaching 145, which makes it the newest stretch, from 115
  // on.
  for (int second = 1; second <= 45; ++second) backlog.push_back(level(16000, 1.0, 100.0 + second, 0.1f));
  // Built with real samples and then stripped of its rate, so the rate is the only thing wrong
  // with it. The next two lack channels and samples in turn.
  AudioChunk noRate = level(48000, 0.5, 100.5, 0.3f);
  noRate.sampleRate = 0;
  AudioChunk noChannels{.sampleRate = 48000, .channels = {}, .capturedAtUptime = 100.5};
  AudioChunk noSamples{.sampleRate = 48000, .channels = {{}}, .capturedAtUptime = 100.5};

  struct Case {
    const char* name;
    std::vector<AudioChunk> chunks;
    // Where the previous mix ended; empty for a first mix. A chunk ending at 100.5 has nothing
    // left after 100.5, so mixing it again yields no buffer.
    std::optional<double> after;
    double rate;
    std::optional<qint64> frames;  // none: nothing to mix
    double through;
  };
  const std::vector<Case> cases = {
      {"half a second at 48 kHz", {level(48000, 0.5, 100.5, 0.2f)}, 100.0, 16000, 8000, 100.5},
      {"the same chunk mixed again", {level(48000, 0.5, 100.5, 0.2f)}, 100.5, 16000, std::nullopt, 0},
      {"45 s queued, first mix", backlog, std::nullopt, 16000, 480000, 145.0},
      {"unusable chunks only", {noRate, noChannels, noSamples}, std::nullopt, 16000, std::nullopt, 0},
      {"unusable chunks beside one good one",
       {noRate, level(48000, 0.5, 100.5, 0.2f), noSamples},
       std::nullopt,
       16000,
       8000,
       100.5},
      {"nothing drained", {}, std::nullopt, 16000, std::nullopt, 0},
      {"no output rate", {level(48000, 0.5, 100.5, 0.2f)}, std::nullopt, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mixed = mixPendingAudio(c.chunks, c.after, c.rate);
    ASSERT_EQ(mixed.has_value(), c.frames.has_value());
    if (!mixed) continue;
    EXPECT_EQ(mixed->buffer.frameLength, *c.frames);
    EXPECT_EQ(mixed->buffer.channelCount, 1);
    EXPECT_EQ(mixed->buffer.sampleRate, c.rate);
    EXPECT_TRUE(mixed->buffer.hasFloatSamples());
    EXPECT_DOUBLE_EQ(mixed->mixedThroughUptime, c.through);
  }
}

TEST(PendingAudioMixTest, OverlappingSourcesAreAveragedAndGapsAreSilent) {
  // Microphone 10.0-11.0 s at 16 kHz, device audio 10.5-11.5 s at 8 kHz, a gap, then 12.0-12.5 s.
  const std::vector<AudioChunk> chunks = {level(16000, 1.0, 11.0, 0.2f), level(8000, 1.0, 11.5, 0.6f),
                                          level(16000, 0.5, 12.5, 1.0f)};
  const auto mixed = mixPendingAudio(chunks, std::nullopt, 16000);
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->buffer.frameLength, 40000);  // 10.0 to 12.5 s
  // Frame 0 is the start of the earliest chunk, 10.0 s, so 10.75 s is frame 12000. The probes sit
  // well inside each stretch, away from the boundaries.
  auto at = [&](double seconds) { return frame(*mixed, qint64((seconds - 10.0) * 16000)); };
  EXPECT_FLOAT_EQ(at(10.25), 0.2f);  // microphone alone
  EXPECT_FLOAT_EQ(at(10.75), 0.4f);  // both: their mean
  EXPECT_FLOAT_EQ(at(11.25), 0.6f);  // device audio alone
  EXPECT_FLOAT_EQ(at(11.75), 0.0f);  // neither
  EXPECT_FLOAT_EQ(at(12.25), 1.0f);
}

TEST(PendingAudioMixTest, EachOutputFrameTakesTheNearestEarlierSourceSample) {
  // A ramp read at twice its rate: every source sample serves two output frames. Rates that are
  // powers of two keep the times exact.
  const auto mixed =
      mixPendingAudio({mixChunk(8192, 1.0 / 64, 1.0, [](size_t i) { return float(i); })}, std::nullopt, 16384);
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->buffer.frameLength, 256);
  // 8192 / 64 = 128 source samples become 256 frames. The integer division is the expected sample
  // index: frame 5 reads sample 2, and frame 255 reads sample 127, the last one.
  for (qint64 d : {0, 1, 2, 3, 4, 5, 100, 101, 255}) EXPECT_FLOAT_EQ(frame(*mixed, d), float(d / 2)) << d;
}

/*
 * Checks the queue between capture threads and the consumer that drains it. Captured buffers are
 * folded to mono and stamped by the queue's clock, while ready-made chunks keep their own stamp,
 * which the tests use as an identity tag. Appending drops chunks from the old end once more than
 * 45 s is held, and draining hands over everything in order and leaves the queue empty. The last
 * test runs appends on two threads at once.
 */
#include "live_core/PendingChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

QByteArray plane(const std::vector<float>& samples) {
  // Left uninitialized because the copy below fills every byte.
  QByteArray bytes(qsizetype(samples.size() * sizeof(float)), Qt::Uninitialized);
  std::memcpy(bytes.data(), samples.data(), size_t(bytes.size()));
  return bytes;
}

// Silent mono audio of `seconds * rate` samples. At the default rate of 1000 one second is 1000
// frames, which keeps the frame totals below easy to follow.
AudioChunk pendingChunk(double seconds, double rate = 1000, double at = 0) {
  AudioChunk made{.sampleRate = rate, .channels = {}, .capturedAtUptime = at};
  made.channels.emplace_back(size_t(seconds * rate), 0.0f);
  return made;
}

std::vector<double> stamps(const std::vector<AudioChunk>& chunks) {
  std::vector<double> result;
  for (const auto& c : chunks) result.push_back(c.capturedAtUptime);
  return result;
}

}  // namespace

TEST(PendingChunksTest, CapturedBufferBecomesAMonoChunkStampedByTheMediaClock) {
  PendingChunks queue([] { return 12.5; });
  // Channels holding 1 and 0 average to 0.5, so a queue that kept just one channel, or summed
  // them, would be caught.
  queue.append(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                             .sampleRate = 48000,
                             .channelCount = 2,
                             .frameLength = 3,
                             .planes = {plane({1, 1, 1}), plane({0, 0, 0})}});
  // Zero frames in a valid float format is still queued, as a chunk with one empty channel that
  // counts and lasts 0 s.
  queue.append(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                             .sampleRate = 16000,
                             .channelCount = 1,
                             .frameLength = 0,
                             .planes = {QByteArray()}});
  // Without float samples (another format, or planes shorter than announced) nothing is queued.
  queue.append(CapturedAudio{.format = CapturedAudio::SampleFormat::int16,
                             .sampleRate = 48000,
                             .channelCount = 1,
                             .frameLength = 2,
                             .planes = {QByteArray(4, 0)}});
  // Two channels are announced but only one plane is present.
  queue.append(CapturedAudio{.format = CapturedAudio::SampleFormat::float32,
                             .sampleRate = 48000,
                             .channelCount = 2,
                             .frameLength = 3,
                             .planes = {plane({1, 1, 1})}});

  const auto chunks = queue.drain();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].sampleRate, 48000);
  ASSERT_EQ(chunks[0].channels.size(), 1u);
  EXPECT_EQ(chunks[0].channels[0], (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(chunks[0].capturedAtUptime, 12.5);
  ASSERT_EQ(chunks[1].channels.size(), 1u);
  EXPECT_TRUE(chunks[1].channels[0].empty());
  EXPECT_TRUE(chunks[1].counts());
  EXPECT_EQ(chunks[1].duration(), 0);
}

TEST(PendingChunksTest, KeepsTheNewest45SecondsButNeverDropsTheNewestChunk) {
  PendingChunks single([] { return 0.0; });
  // 50 s is over the limit, but this is the newest chunk, so it stays.
  single.append(pendingChunk(50));
  EXPECT_EQ(single.counts().chunks, 1);

  PendingChunks queue([] { return 0.0; });
  // Stamps run from 0 to 45. The 46th second goes over the limit and pushes out stamp 0, leaving 1
  // to 45.
  for (int i = 0; i < 46; ++i) queue.append(pendingChunk(1, 1000, i));
  const auto kept = queue.drain();
  ASSERT_EQ(kept.size(), 45u);  // 45 s is not more than 45 s
  EXPECT_EQ(kept.front().capturedAtUptime, 1);
  EXPECT_EQ(kept.back().capturedAtUptime, 45);
}

TEST(PendingChunksTest, ANonCountingHeadChunkGoesWithoutShorteningTheQueue) {
  PendingChunks queue([] { return 0.0; });
  // With a rate of 0 this chunk has no duration, so dropping it leaves the total at 50 s and
  // trimming has to go on. Removing the 30 s chunk then brings it to 20 s.
  queue.append(AudioChunk{.sampleRate = 0, .channels = {{0, 0, 0}}, .capturedAtUptime = 1});
  queue.append(pendingChunk(30, 1000, 2));
  queue.append(pendingChunk(10, 1000, 3));
  queue.append(pendingChunk(10, 1000, 4));  // 50 s counted: the rateless head goes, then the 30 s chunk
  EXPECT_EQ(stamps(queue.drain()), (std::vector<double>{3, 4}));
}

TEST(PendingChunksTest, CountsAndDrain) {
  PendingChunks queue([] { return 0.0; });
  EXPECT_EQ(queue.counts(), (PendingChunks::Counts{0, 0}));
  for (int i = 0; i < 3; ++i) queue.append(pendingChunk(0.1, 48000, i));
  // 0.1 s at 48 kHz is 4800 frames, and three of them make 14400.
  EXPECT_EQ(queue.counts(), (PendingChunks::Counts{3, 14400}));
  EXPECT_EQ(queue.drain().size(), 3u);
  EXPECT_EQ(queue.counts(), (PendingChunks::Counts{0, 0}));
  queue.append(pendingChunk(0.1, 48000, 7));
  EXPECT_EQ(stamps(queue.drain()), (std::vector<double>{7}));
  EXPECT_TRUE(queue.drain().empty());
}

// Two capture threads append while the main thread drains. Under the bound nothing may be lost,
// duplicated or reordered; over it, the queue never holds more than 45 s at any moment.
TEST(PendingChunksTest, ConcurrentAppendsLoseNothingAndKeepTheBound) {
  constexpr int perThread = 4000;
  PendingChunks queue([] { return 0.0; });
  std::atomic<int> running = 2;
  // 8000 chunks of 5 ms: 40 s in all, so the bound never drops one.
  auto capture = [&](int source) {
    // Stamps identify both thread and order: 0 to 3999 from the first thread, 4000 to 7999 from
    // the second.
    for (int i = 0; i < perThread; ++i) queue.append(pendingChunk(0.005, 1000, source * perThread + i));
    // Comes after the thread's last append, so once the count reaches 0 everything is queued and
    // one more drain collects the rest.
    --running;
  };
  std::thread first(capture, 0);
  std::thread second(capture, 1);
  std::vector<double> drained;
  while (running > 0) {
    for (const auto& c : queue.drain()) drained.push_back(c.capturedAtUptime);
  }
  first.join();
  second.join();
  for (const auto& c : queue.drain()) drained.push_back(c.capturedAtUptime);
  ASSERT_EQ(drained.size(), size_t(2 * perThread));
  // Starts below the first stamp, 0, so the strict comparison holds for it. Order is checked per
  // thread, since the two may interleave freely; a duplicate or a swap within one thread fails.
  double last[2] = {-1, -1};
  for (const double stamp : drained) {
    const int source = stamp < perThread ? 0 : 1;
    EXPECT_GT(stamp, last[source]);
    last[source] = stamp;
  }

  // One-second chunks, 200 in all, with nobody draining: the main thread watches the length.
  running = 2;
  auto flood = [&] {
    for (int i = 0; i < 100; ++i) queue.append(pendingChunk(1, 1000));
    --running;
  };
  std::thread third(flood);
  std::thread fourth(flood);
  // Sampled while both threads append, so it would catch a queue that let the excess be seen
  // between adding a chunk and trimming.
  qint64 longest = 0;
  while (running > 0) longest = std::max(longest, queue.counts().frames);
  third.join();
  fourth.join();
  EXPECT_LE(longest, 45'000);
  // The queue was empty before the flood, and 200 s is far over the limit, so exactly 45
  // one-second chunks remain.
  EXPECT_EQ(queue.counts(), (PendingChunks::Counts{45, 45'000}));
}

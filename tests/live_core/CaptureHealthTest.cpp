/*
 * Checks the rule that turns a start time, the time of the last audio buffer and the current time
 * into a capture health state, along with the messages and stored texts built around it. The times
 * are passed in as plain numbers, so no test has to wait. The timestamp that an audio thread would
 * stamp is tested separately, with a real second thread.
 */
#include "live_core/CaptureHealth.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The cases below are worked out from these two numbers: up to 4 for the first buffer to arrive,
// up to 3 between later ones.
const CaptureWatchdog watchdog{.startupGrace = 4, .stallTimeout = 3};

}  // namespace

TEST(CaptureHealthTest, HealthRuleWithStrictComparisons) {
  struct Case {
    const char* name;
    std::optional<double> startedAt, lastBufferAt;
    double now;
    CaptureHealth expected;
  };
  // Both limits must be exceeded, not just reached: 104 - 100 = 4 is still starting, and 113 - 110
  // = 3 is still live. A stamp of 99 predates the start at 100 and counts as no buffer, while one
  // at exactly 100 counts.
  const Case cases[] = {
      {"no session", std::nullopt, 12.0, 20, CaptureHealth::stopped()},
      {"grace not over", 100.0, std::nullopt, 104, CaptureHealth::starting()},
      {"grace over", 100.0, std::nullopt, 104.5, CaptureHealth::neverDelivered()},
      {"stamp from before the start", 100.0, 99.0, 103, CaptureHealth::starting()},
      {"stale stamp after the grace", 100.0, 99.0, 105, CaptureHealth::neverDelivered()},
      {"gap of exactly the timeout", 100.0, 110.0, 113, CaptureHealth::live()},
      {"stalled", 100.0, 110.0, 113.5, CaptureHealth::stalled(3.5)},
      {"buffer at the very start", 100.0, 100.0, 101, CaptureHealth::live()},
  };
  for (const auto& c : cases) {
    const CaptureHealth health = watchdog.health(c.startedAt, c.lastBufferAt, c.now);
    EXPECT_EQ(health, c.expected) << c.name;
    EXPECT_EQ(health.isFailing(), c.expected.state == CaptureHealth::State::stalled ||
                                      c.expected.state == CaptureHealth::State::neverDelivered)
        << c.name;
  }
  // The length of the gap is part of equality, not only the state.
  EXPECT_NE(CaptureHealth::stalled(3.5), CaptureHealth::stalled(4));
}

TEST(CaptureHealthTest, MessagesNameTheSourceOnlyWhenFailing) {
  EXPECT_FALSE(CaptureWatchdog::message(CaptureHealth::live(), CaptureSourceKind::microphone));
  EXPECT_FALSE(CaptureWatchdog::message(CaptureHealth::starting(), CaptureSourceKind::deviceAudio));
  EXPECT_FALSE(CaptureWatchdog::message(CaptureHealth::stopped(), CaptureSourceKind::deviceAudio));
  EXPECT_EQ(CaptureWatchdog::message(CaptureHealth::stalled(42), CaptureSourceKind::deviceAudio),
            QStringLiteral("Device audio went silent — the audio device may have changed"));
  EXPECT_EQ(CaptureWatchdog::message(CaptureHealth::neverDelivered(), CaptureSourceKind::microphone),
            QStringLiteral("Microphone opened but no audio is arriving — check the input device"));
}

TEST(CaptureHealthTest, SourceKindsReadOnlyTheirExactRawTexts) {
  EXPECT_EQ(allCases<CaptureSourceKind>(), (std::array{CaptureSourceKind::microphone, CaptureSourceKind::deviceAudio}));
  EXPECT_EQ(fromStoredText<CaptureSourceKind>(QStringLiteral("deviceAudio")), CaptureSourceKind::deviceAudio);
  // Matching is case-sensitive, so a capitalised label is not accepted as stored text.
  EXPECT_FALSE(fromStoredText<CaptureSourceKind>(QStringLiteral("Microphone")));
  EXPECT_EQ(captureSourceLabel(CaptureSourceKind::deviceAudio), "Device audio");
}

TEST(CaptureHealthTest, TimestampIsStampedFromAnotherThreadAndCleared) {
  CaptureTimestamp stamp;
  EXPECT_FALSE(stamp.uptime());
  std::thread audio([&] {
    for (int i = 1; i <= 1000; ++i) stamp.mark(double(i));
  });
  // Joining first makes sure that the last mark, 1000, is in place before it is read.
  audio.join();
  EXPECT_EQ(stamp.uptime(), 1000.0);
  stamp.clear();
  EXPECT_FALSE(stamp.uptime());
}

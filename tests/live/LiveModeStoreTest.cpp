/*
 * Exercises the live-mode store through its setters and getters, together with the grouping of
 * transcript segments into timed blocks. The helpers at the top build segments and replay sessions
 * from little more than times, and the tests feed these in and compare what is derived: clock
 * texts, input labels, blocks and the current replay segment. Each test makes its own store, so no
 * state passes between tests, but loops over case tables reuse one store from row to row. The last
 * test fills the store and checks which values a reset clears and which it keeps.
 */
#include "live/LiveModeStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A negative endMs means "one second after the start", so timedSegment(-5, text) ends at 995.
// Every call creates a new id, so a test that compares ids or whole segments must keep the
// returned object instead of building it again.
LiveTranscriptSegment timedSegment(qint64 startMs, const QString& text = QStringLiteral("x"), qint64 endMs = -1) {
  return LiveTranscriptSegment(QUuid::createUuid(), startMs, endMs < 0 ? startMs + 1000 : endMs, text);
}

// Fields other than the duration and the segments keep their defaults. Two calls with the same
// duration and no segments therefore compare equal, which the reset test relies on.
LoadedLiveSession replayOf(qint64 durationMs, QList<LiveTranscriptSegment> segments = {}) {
  LoadedLiveSession session;
  session.manifest.durationMs = durationMs;
  session.segments = std::move(segments);
  return session;
}

QList<qint64> blockStarts(const QList<LiveTranscriptBlock>& blocks) {
  QList<qint64> starts;
  for (const auto& block : blocks) starts.append(block.startMs);
  return starts;
}

}  // namespace

TEST(LiveModeStoreTest, NewStoreIsIdleWithBothInputsOn) {
  const LiveModeStore store;
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
  EXPECT_TRUE(store.microphoneEnabled());
  EXPECT_TRUE(store.systemAudioEnabled());
  EXPECT_EQ(store.inputsLabel(), "Microphone + Device audio");
  EXPECT_EQ(store.enabledCaptureSources(),
            (QList{LiveModeStore::CaptureSource::microphone, LiveModeStore::CaptureSource::systemAudio}));
  EXPECT_FALSE(store.isRunning());
  EXPECT_EQ(store.elapsedText(), "0:00");
  EXPECT_EQ(store.replayDurationText(), "0:00");
  EXPECT_EQ(store.replayDurationMs(), 0);
  EXPECT_FALSE(store.currentReplaySegment());
}

TEST(LiveModeStoreTest, ClockTextsNeverWrapMinutes) {
  // Leftover milliseconds are cut off, not rounded: 59,999 ms is still 0:59, and 125,400 ms is 125
  // whole seconds, or 2:05. There is no hour field, so an hour reads 60:00.
  const std::pair<qint64, const char*> cases[] = {
      {59'999, "0:59"}, {60'000, "1:00"}, {125'400, "2:05"}, {3'600'000, "60:00"}};
  LiveModeStore store;
  for (const auto& [ms, text] : cases) {
    store.setElapsedMs(ms);
    store.setReplayPositionMs(ms);
    EXPECT_EQ(store.elapsedText(), text) << ms;
    EXPECT_EQ(store.replayPositionText(), text) << ms;
  }
}

TEST(LiveModeStoreTest, ReplayDurationComesFromTheManifestAndIsNeverNegative) {
  LiveModeStore store;
  // The text drops the odd 999 ms while the millisecond getter keeps it. A negative duration is
  // clamped in both.
  store.setReplaySession(replayOf(61'999));
  EXPECT_EQ(store.replayDurationText(), "1:01");
  EXPECT_EQ(store.replayDurationMs(), 61'999);
  store.setReplaySession(replayOf(-5'000));
  EXPECT_EQ(store.replayDurationMs(), 0);
  EXPECT_EQ(store.replayDurationText(), "0:00");
}

TEST(LiveModeStoreTest, InputsLabelAndSourcesFollowTheToggles) {
  struct Case {
    bool microphone, device;
    const char* label;
    QList<LiveModeStore::CaptureSource> sources;
  };
  const Case cases[] = {
      {true, false, "Microphone", {LiveModeStore::CaptureSource::microphone}},
      {false, true, "Device audio", {LiveModeStore::CaptureSource::systemAudio}},
      {false, false, "All inputs muted", {}},
  };
  LiveModeStore store;
  // The store carries over between rows, so both toggles are set each time; otherwise a row would
  // depend on the one before it.
  for (const auto& c : cases) {
    store.setMicrophoneEnabled(c.microphone);
    store.setSystemAudioEnabled(c.device);
    EXPECT_EQ(store.inputsLabel(), c.label);
    EXPECT_EQ(store.enabledCaptureSources(), c.sources) << c.label;
  }
  // The stored form is separate from the label shown for the same source, "Device audio". Reading
  // it back is case-sensitive, and unknown text gives an empty optional rather than a default
  // source.
  EXPECT_EQ(storedText(LiveModeStore::CaptureSource::systemAudio), "systemAudio");
  EXPECT_EQ(fromStoredText<LiveModeStore::CaptureSource>(QStringLiteral("microphone")),
            LiveModeStore::CaptureSource::microphone);
  EXPECT_FALSE(fromStoredText<LiveModeStore::CaptureSource>(QStringLiteral("Microphone")));
}

TEST(LiveModeStoreTest, OnlyPreparingAndRecordingAreRunning) {
  LiveModeStore store;
  const std::pair<LiveModeStore::Phase, bool> cases[] = {{LiveModeStore::Phase::idle, false},
                                                         {LiveModeStore::Phase::preparing, true},
                                                         {LiveModeStore::Phase::recording, true},
                                                         {LiveModeStore::Phase::replay, false}};
  for (const auto& [phase, running] : cases) {
    store.setPhase(phase);
    EXPECT_EQ(store.isRunning(), running) << int(phase);
  }
}

TEST(LiveModeStoreTest, BlocksSpanFiveSecondsFromTheirFirstStart) {
  // The window excludes its end: 4999 still joins the block begun at 0, while 5000 opens a new
  // one. In the third row 8000 is 8000 past the first start, so it opens a block, and 12000 is
  // only 4000 past that one, so it joins.
  const std::pair<QList<qint64>, QList<qint64>> cases[] = {
      {{0, 2000, 4999}, {0}},
      {{0, 2000, 4999, 5000}, {0, 5000}},
      // Every gap is under the window, yet the window runs from the block's first start.
      {{0, 4000, 8000, 12000}, {0, 8000}},
      {{}, {}},
  };
  for (const auto& [starts, expected] : cases) {
    QList<LiveTranscriptSegment> segments;
    for (const qint64 start : starts) segments.append(timedSegment(start));
    EXPECT_EQ(blockStarts(LiveTranscriptBlock::blocks(segments, 5000)), expected) << starts.size();
  }
}

TEST(LiveModeStoreTest, BlockJoinsNonEmptyTextsAndKeepsItsFirstSegmentsIdentity) {
  const auto a = timedSegment(0, QStringLiteral("a"), 3000);
  // A segment without text adds no words and no extra space, but its id and its end time still
  // count towards the block.
  const auto empty = timedSegment(1000, QString(), 4500);
  const auto b = timedSegment(2000, QStringLiteral("b"), 2500);
  const auto blocks = LiveTranscriptBlock::blocks({a, empty, b}, 5000);
  // A fatal check, because indexing the list below would be out of range if it were empty.
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].text, "a b");
  EXPECT_EQ(blocks[0].id, a.id());
  EXPECT_EQ(blocks[0].startMs, 0);
  EXPECT_EQ(blocks[0].endMs, 4500);  // the latest end, not the last segment's
  EXPECT_EQ(blocks[0].segmentIDs, (QSet{a.id(), empty.id(), b.id()}));

  // The joining space depends on text already being in the block, not on the segment's place in
  // it.
  const auto startsEmpty =
      LiveTranscriptBlock::blocks({timedSegment(0, QString()), timedSegment(100, QStringLiteral(" b "))}, 5000);
  ASSERT_EQ(startsEmpty.size(), 1);
  EXPECT_EQ(startsEmpty[0].text, " b ");  // taken unchanged: no leading space, no trimming
}

// Trimming happens here, while building the block leaves spaces alone. A block or partial that is
// blank after trimming loses its stamp and separator too, so the result can be an empty string.
TEST(LiveModeStoreTest, TranscriptTextStampsEachBlockAndDropsWhatIsBlank) {
  struct Case {
    const char* name;
    QList<LiveTranscriptSegment> segments;
    std::optional<QString> partial;
    qint64 partialMs;
    QString expected;
  };
  const Case cases[] = {
      {"trimmed and stamped",
       {timedSegment(125000, QStringLiteral("  Hello  "))},
       std::nullopt,
       0,
       QStringLiteral("[2:05] Hello")},
      {"minutes keep counting",
       {timedSegment(3725000, QStringLiteral("late"))},
       std::nullopt,
       0,
       QStringLiteral("[62:05] late")},
      {"a negative start reads as zero",
       {timedSegment(-5, QStringLiteral("early"))},
       std::nullopt,
       0,
       QStringLiteral("[0:00] early")},
      {"blocks and partial apart by a blank line",
       {timedSegment(0, QStringLiteral("one")), timedSegment(1200, QStringLiteral("two")),
        timedSegment(6000, QStringLiteral("three"))},
       QStringLiteral(" now "),
       9000,
       QStringLiteral("[0:00] one two\n\n[0:06] three\n\n[0:09] now")},
      {"blank blocks and blank partial give nothing",
       {timedSegment(0, QStringLiteral("  \n "))},
       QStringLiteral("  "),
       1000,
       QString()},
      {"only a partial", {}, QStringLiteral("hello"), 61000, QStringLiteral("[1:01] hello")},
      {"a negative partial time reads as zero", {}, QStringLiteral("hi"), -20, QStringLiteral("[0:00] hi")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiveTranscriptBlock::transcriptText(c.segments, c.partial, c.partialMs), c.expected) << c.name;
  }
}

TEST(LiveModeStoreTest, SettingSegmentsRebuildsTheBlocksAndAnnouncesOnlyChanges) {
  LiveModeStore store;
  // The spy counts only signals sent after it is attached, so it has to exist before the first
  // setter call.
  QSignalSpy changes(&store, &Store::changed);
  // Kept in one variable so that the second call passes equal segments; rebuilt ones would have
  // new ids and count as a change.
  const QList segments{timedSegment(0, QStringLiteral("one")), timedSegment(6000, QStringLiteral("two"))};
  store.setSegments(segments);
  EXPECT_EQ(blockStarts(store.liveTranscriptBlocks()), (QList<qint64>{0, 6000}));
  const int afterFirst = int(changes.count());
  // The number of signals per change is left open; what matters is that an equal list adds none.
  EXPECT_GT(afterFirst, 0);
  store.setSegments(segments);
  EXPECT_EQ(changes.count(), afterFirst);
  store.setSegments({});
  EXPECT_TRUE(store.liveTranscriptBlocks().isEmpty());
}

TEST(LiveModeStoreTest, CurrentReplaySegmentIsTheLastInListStartingAtOrBeforeThePosition) {
  LiveModeStore store;
  const auto early = timedSegment(1000);
  const auto late = timedSegment(9000);
  const auto middle = timedSegment(5000);  // out of order on purpose
  store.setReplaySession(replayOf(10'000, {early, late, middle}));
  // Its start of 0 would match at position 999, so the first row fails if the live list is
  // searched.
  store.setSegments({timedSegment(0)});  // the live transcript is not what replay walks
  // At 9500 all three segments have started, and middle wins because it stands last in the list,
  // although late has the later start.
  const std::pair<qint64, std::optional<QUuid>> cases[] = {
      {999, std::nullopt}, {1000, early.id()}, {6000, middle.id()}, {9500, middle.id()}};
  for (const auto& [position, expected] : cases) {
    store.setReplayPositionMs(position);
    EXPECT_EQ(store.currentReplaySegment(), expected) << position;
  }
}

TEST(LiveModeStoreTest, ResetClearsTheSessionButKeepsIntentPhaseAndReplay) {
  LiveModeStore store;
  // Values here differ from a new store's, such as the microphone being off, so that cleared and
  // kept fields can be told apart after the reset.
  store.setPhase(LiveModeStore::Phase::recording);
  store.setVisible(true);
  store.setMicrophoneEnabled(false);
  store.setSessionDescription(QStringLiteral("Lecture"));
  store.setSessionGoals({QStringLiteral("Learn")});
  store.setSourceLabel(QStringLiteral("Device audio"));
  store.setReplaySession(replayOf(3000));
  store.setReplayPositionMs(1200);
  store.setElapsedMs(42'000);
  store.setLiveTranscript(QStringLiteral("words"));
  store.setLivePartialTranscript(QStringLiteral("more"));
  store.setSegments({timedSegment(0)});
  store.setStatusLine(QStringLiteral("Recording"));
  store.setModelLoadMs(800);
  store.setIsStopping(true);
  store.setInsightsSummary(QStringLiteral("summary"));
  store.setInsightsQuestions({QStringLiteral("why?")});
  store.setInsightsUpdating(true);
  store.setInsightsStatus(QStringLiteral("busy"));

  store.resetForNewSession();

  EXPECT_EQ(store.elapsedMs(), 0);
  EXPECT_TRUE(store.liveTranscript().isEmpty());
  EXPECT_TRUE(store.livePartialTranscript().isEmpty());
  EXPECT_TRUE(store.segments().isEmpty());
  // Blocks are derived from the segments, so they have to empty along with them.
  EXPECT_TRUE(store.liveTranscriptBlocks().isEmpty());
  EXPECT_TRUE(store.statusLine().isEmpty());
  // Cleared to no value, which is distinct from a load time of zero.
  EXPECT_FALSE(store.modelLoadMs());
  EXPECT_FALSE(store.isStopping());
  EXPECT_TRUE(store.insightsSummary().isEmpty());
  EXPECT_TRUE(store.insightsQuestions().isEmpty());
  EXPECT_FALSE(store.insightsUpdating());
  EXPECT_TRUE(store.insightsStatus().isEmpty());

  // From here on come the values that must survive: the phase, visibility, input choice, session
  // details and the loaded replay with its position.
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_TRUE(store.visible());
  EXPECT_FALSE(store.microphoneEnabled());
  EXPECT_EQ(store.sessionDescription(), "Lecture");
  EXPECT_EQ(store.sessionGoals(), QStringList{QStringLiteral("Learn")});
  EXPECT_EQ(store.sourceLabel(), "Device audio");
  EXPECT_EQ(store.replaySession(), replayOf(3000));
  EXPECT_EQ(store.replayPositionMs(), 1200);
}

/*
 * Runs a VoiceNarrator on a clock that the tests move by hand, checking what it publishes, what
 * its transport plays and which callbacks it makes. Flow tests register coroutines under a key and
 * then cancel, replace or outlast them. Playback tests load chunks from a saved folder or a page
 * list, advance the clock and compare page positions, fractions and durations. Generation tests
 * append audio files one at a time and drain the player between them. The narrator, the clock and
 * the lists of published snapshots and leases come from the fixture, so within a test each step
 * builds on the state left by the one before.
 */
#include "NarratorFixture.h"
#include "platform/PerformanceProbe.h"

#include <QCoroTask>
#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {
// A flow that sleeps on its token, then counts its end; a cancel wakes it at once.
QCoro::Task<> cancellableFlow(std::shared_ptr<NarrationCancellation> token, Clock& clock, int& ended) {
  // The token is held by value, so the coroutine frame keeps it alive while suspended. The clock
  // and the counter are references, so the caller must keep both alive until the flow has ended.
  auto pause = token->sleep(clock, 10s);
  co_await pause;
  ++ended;
}

// A flow that ignores its token and ends only when its time is up.
QCoro::Task<> stubbornFlow(Clock& clock, std::chrono::seconds delay, int& ended) {
  auto pause = clock.sleep(delay);
  co_await pause;
  ++ended;
}

// Gives text for a single page only: a wider range yields an empty string, so a caller that reads
// several pages in one call gets nothing to compare.
class PagesDriver final : public DocumentDriver {
 public:
  QString title() const override { return "Pages"; }
  int pageCount() const override { return 10; }
  QString text(int from, int to) const override { return readableText(from, to); }
  QString readableText(int from, int to) const override {
    ++reads;
    // Indexes count from zero but the text names pages from one: from = 2 and to = 2 give "Text of
    // page 3."
    return from == to ? QStringLiteral("Text of page %1.").arg(from + 1) : QString();
  }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return "txt"; }
  mutable int reads = 0;
};
}  // namespace

// Registering under the running key cancels the newcomer; registering under another key cancels
// the old flow and takes its place. The delays are chosen so that the replaced flow ends at 1 s
// while its successor still sleeps until 10 s.
TEST_F(NarratorTest, TaskRegistrationKeepsOneFlowPerKeyAndALateEndNeverClearsItsSuccessor) {
  int endedA = 0, endedDuplicate = 0, endedB = 0;
  auto tokenA = std::make_shared<NarrationCancellation>();
  narrator->registerTask({stubbornFlow(clock, 1s, endedA), tokenA}, "pages:1-1:kokoro");

  auto duplicate = std::make_shared<NarrationCancellation>();
  // Capture surrounds this one call, so the comparison below sees just the line printed for the
  // duplicate.
  testing::internal::CaptureStdout();
  narrator->registerTask({cancellableFlow(duplicate, clock, endedDuplicate), duplicate}, "pages:1-1:kokoro");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Speech] ignoring duplicate narration task key=pages:1-1:kokoro\n");
  EXPECT_TRUE(duplicate->isCancelled());
  EXPECT_FALSE(tokenA->isCancelled());
  // The cancelled sleeper resumes from the event loop. The clock has not moved, so an end counted
  // here can come only from the cancel.
  QCoreApplication::processEvents();
  EXPECT_EQ(endedDuplicate, 1) << "a cancelled sleeper wakes without the clock";
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:1-1:kokoro");

  auto tokenB = std::make_shared<NarrationCancellation>();
  narrator->registerTask({cancellableFlow(tokenB, clock, endedB), tokenB}, "pages:2-2:kokoro");
  EXPECT_TRUE(tokenA->isCancelled());
  // Flow A ignored its cancel and ends now. Its clean-up must check that the registration is still
  // its own, or it would wipe the key of flow B.
  advance(1);
  EXPECT_EQ(endedA, 1);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-2:kokoro") << "the superseded flow ended after its successor began";

  // Both sleeps began at clock time zero, so 1 s + 9 s reaches the 10 s at which flow B ends by
  // itself.
  advance(9);
  EXPECT_EQ(endedB, 1);
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt) << "a flow's own end clears its registration";

  // stop() cancels the running flow and resets the player.
  auto tokenC = std::make_shared<NarrationCancellation>();
  int endedC = 0;
  // The key is already gone when stop() returns, before the flow has resumed. The events processed
  // afterwards let the flow finish while the counter it refers to still exists.
  narrator->registerTask({cancellableFlow(tokenC, clock, endedC), tokenC}, "selection:x");
  narrator->stop();
  EXPECT_TRUE(tokenC->isCancelled());
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(endedC, 1);
  EXPECT_EQ(published.last(), VoicePlaybackSnapshot{});
}

// The asked rate is rounded to the nearest quarter and held within 0.5 to 3. The snapshot shows
// that value, while the transport gets it capped at 2. So 1.12 is 4.48 quarters and gives 1.0,
// 1.13 is 4.52 and gives 1.25, and the tie at 1.875 (7.5 quarters) goes up to 2.0. NaN ends at the
// upper limit.
TEST_F(NarratorTest, RateSnapsToQuartersAndPlaysAtMostTwice) {
  const struct {
    float asked, snapped, played;
  } cases[] = {{0.3f, 0.5f, 0.5f},  {1.12f, 1.0f, 1.0f},  {1.13f, 1.25f, 1.25f},
               {2.6f, 2.5f, 2.0f},  {2.99f, 3.0f, 2.0f},  {3.2f, 3.0f, 2.0f},
               {-4.0f, 0.5f, 0.5f}, {1.875f, 2.0f, 2.0f}, {std::numeric_limits<float>::quiet_NaN(), 3.0f, 2.0f}};
  for (const auto& c : cases) {
    narrator->setRate(c.asked);
    // Exact comparison works because multiples of a quarter have exact float values.
    EXPECT_EQ(narrator->snapshot().rate, c.snapped) << c.asked;
    EXPECT_EQ(published.last().rate, c.snapped) << c.asked;
    EXPECT_EQ(narrator->transport().rate(), c.played) << c.asked;
  }
}

// Without a sync map the audio still plays, but nothing can be said about pages; the spoken share
// then follows time. Paused at the very end counts as all of it.
TEST_F(NarratorTest, WithoutSyncDataThereIsNoPagePositionAndTheSpokenShareFollowsTime) {
  const QString folder = savedFolder("plain", {{"chunk-000.wav", 1.0}, {"chunk-001.wav", 1.0}});
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Plain", std::nullopt, 3, 3, std::nullopt, 1.0f, false));
  EXPECT_TRUE(narrator->syncChunkPages().isEmpty());

  narrator->seekToFraction(0.98);  // 1.96 s of 2, paused
  EXPECT_NEAR(narrator->snapshot().currentTime, 1.96, 1e-9);
  EXPECT_EQ(narrator->currentPagePosition(), std::nullopt);
  // Seeking by page needs chunk pages. The page 3 given at loading is not enough, so the seek is
  // refused.
  EXPECT_FALSE(narrator->seekToPage(3, 0.5));
  EXPECT_EQ(narrator->spokenFraction(), 1.0) << "paused 0.04 s before the end";

  // The clock is not advanced between the two readings, so the change from 1.0 to 0.98 comes from
  // the playing state alone.
  narrator->togglePlayPause();
  ASSERT_TRUE(narrator->snapshot().playing);
  EXPECT_NEAR(*narrator->spokenFraction(), 0.98, 1e-9) << "playing at the same point: time share, no lead";
  EXPECT_EQ(narrator->lastNarratedPage(), 3) << "no chunk page: the snapshot's last page";
}

// The chunk fraction runs 0.12 s ahead of the transport: at 9.6 s it is (9.6 + 0.12) / 10 = 0.972,
// still below the snap. The page has one chunk, so the page fraction and the chunk fraction agree.
TEST_F(NarratorTest, TheLastChunkSnapsToItsEndOnlyInItsFinalMoments) {
  const QString folder = savedFolder("ten", {{"chunk-000.wav", 10.0}},
                                     QJsonObject{{"synthesisVersion", 7},
                                                 {"chunkChars", QJsonArray{200}},
                                                 {"chunkPages", QJsonArray{4}},
                                                 {"chunkRawRanges", QJsonArray{QJsonArray{12, 200}}},
                                                 {"chunkRawTexts", QJsonArray{"The chunk."}}});
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Ten", std::nullopt, 4, 4, std::nullopt, 1.0f, true));

  advance(9.6);
  auto position = narrator->currentPagePosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->page, 4);
  EXPECT_NEAR(position->chunkFraction, 0.972, 1e-9);
  EXPECT_NEAR(position->fraction, 0.972, 1e-9);
  EXPECT_EQ(position->chunkRawRange, (TextRange{12, 200}));
  EXPECT_EQ(position->chunkText, "The chunk.");

  advance(0.2);
  position = narrator->currentPagePosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->chunkFraction, 1.0) << "(9.8 + 0.12) / 10 = 0.992 snaps";
  EXPECT_EQ(position->fraction, 1.0);
}

// Page 4 is three chunks of 100, 300 and 100 characters lasting 5, 12 and 4 s after 30 s of page 3.
TEST_F(NarratorTest, SeekingToHalfAPageLandsInsideTheChunkThatHoldsIt) {
  // Each entry is seconds, page and characters. The audio stays paused, so the positions below
  // move only through seeks.
  loadPages({{30, 3, 50}, {5, 4, 100}, {12, 4, 300}, {4, 4, 100}}, false);
  ASSERT_EQ(narrator->snapshot().duration, 51);

  // Half of the page's 500 characters is 250. The first chunk covers 100, which leaves 150 of the
  // 300 in the second, half of its 12 s. The target is therefore 30 + 5 + 6 = 41 s. Sharing by
  // time instead would give 30 + 10.5 = 40.5 s.
  EXPECT_TRUE(narrator->seekToPage(4, 0.5));
  EXPECT_NEAR(narrator->transport().currentTime(), 41, 1e-9);
  EXPECT_NEAR(published.last().currentTime, 41, 1e-9);
  EXPECT_EQ(narrator->playerIndex(), 2);
  auto position = narrator->currentPagePosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->page, 4);
  // 100 + (6 + 0.12) / 12 of 300 characters, of 500.
  EXPECT_NEAR(position->fraction, (100 + 6.12 / 12 * 300) / 500, 1e-9);

  EXPECT_TRUE(narrator->seekToPage(3, 2.0)) << "a fraction over 1 is the page's end";
  EXPECT_NEAR(narrator->transport().currentTime(), 30, 1e-9);
  // A refused seek must leave the transport where it was, here at the end of page 3.
  EXPECT_FALSE(narrator->seekToPage(5, 0.5)) << "a page that was not narrated";
  EXPECT_NEAR(narrator->transport().currentTime(), 30, 1e-9);
  EXPECT_EQ(narrator->lastNarratedPage(), 4);
}

// Switching off in the middle of page 5 keeps both chunks of that page and cuts pages 6 and 7. The
// durations, the sync lists, the character totals and the transport must all shrink together,
// since a chunk index is used across them.
TEST_F(NarratorTest, ContinuousModeOffFinishesThePlayingPageAndDropsThePagesAhead) {
  loadPages({{1, 5, 10}, {1, 5, 20}, {1, 6, 30}, {1, 7, 40}}, true);
  narrator->setContinuousMode(true, false, false);
  int asked = 0;
  narrator->onContinuousBufferNeeded = [&asked] { ++asked; };
  advance(1.5);  // the second chunk of page 5
  ASSERT_EQ(narrator->playerIndex(), 1);

  narrator->setContinuousMode(false, false, false);
  EXPECT_EQ(narrator->chunkDurations().size(), 2u);
  EXPECT_EQ(narrator->syncChunkChars(), (QList<int>{10, 20}));
  EXPECT_EQ(narrator->syncChunkPages().size(), 2);
  EXPECT_EQ(narrator->syncChunkRawRanges().size(), 2);
  EXPECT_EQ(narrator->syncChunkRawTexts().size(), 2);
  // The totals are those of the kept chunks: 10 + 20 characters, all on page 5.
  EXPECT_EQ(narrator->syncTotalChars(), 30);
  EXPECT_EQ(narrator->syncPageTotalChars(), (QMap<int, qsizetype>{{5, 30}}));
  EXPECT_EQ(narrator->transport().chunkCount(), 2);
  EXPECT_NEAR(published.last().duration, 2.0, 1e-6);
  EXPECT_EQ(narrator->continuousStopAfterPage(), 5);
  EXPECT_FALSE(narrator->onContinuousBufferNeeded) << "the callback is released";

  EXPECT_TRUE(narrator->transport().isPlaying()) << "page 5 plays on to its end";
  advance(0.25);
  EXPECT_NEAR(narrator->transport().currentTime(), 1.75, 1e-9);
  // Playing out the shortened audio is a real end, not a wait for more, because continuous mode is
  // off and nothing is being generated.
  pullUntilDrained();
  EXPECT_FALSE(narrator->snapshot().playing);
  EXPECT_NEAR(narrator->snapshot().currentTime, 2.0, 1e-6);
  EXPECT_FALSE(narrator->waitingForContinuousBuffer());
}

// With null chunk pages there is no page to finish, so no chunk can be judged to lie ahead and
// none is cut.
TEST_F(NarratorTest, ContinuousModeOffOnAChunkWithoutPageOnlyClearsTheStopPage) {
  const QString folder = savedFolder("nopage", {{"a.wav", 1}, {"b.wav", 1}},
                                     sync(QJsonArray{10, 10}, QJsonArray{QJsonValue(), QJsonValue()}));
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Reply", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           1.0f, true));
  narrator->setContinuousMode(true, false, false);
  // Counted after switching on, so the last check measures the switch-off alone, which must
  // publish nothing.
  const qsizetype publishes = published.size();
  narrator->setContinuousMode(false, false, false);
  EXPECT_EQ(narrator->continuousStopAfterPage(), std::nullopt);
  EXPECT_EQ(narrator->chunkDurations().size(), 2u);
  EXPECT_EQ(published.size(), publishes);
}

// The second and third arguments select the Kokoro and Supertonic leases. A lease is reported only
// when its state changes, so repeated calls stay silent.
TEST_F(NarratorTest, TheServiceHearsOfEachLeaseOncePerChange) {
  narrator->setContinuousMode(true, true, false);
  narrator->setContinuousMode(true, true, false);
  EXPECT_EQ(kokoroLeases, (QList<bool>{true}));
  EXPECT_TRUE(supertonicLeases.isEmpty());

  narrator->setContinuousMode(true, false, true);  // the engine changed
  EXPECT_EQ(kokoroLeases, (QList<bool>{true, false}));
  EXPECT_EQ(supertonicLeases, (QList<bool>{true}));

  // Cancelling ends continuous mode and gives the lease back; the second cancel finds nothing held
  // and reports nothing.
  narrator->cancelGeneration();
  narrator->cancelGeneration();
  EXPECT_EQ(supertonicLeases, (QList<bool>{true, false}));
  EXPECT_FALSE(narrator->continuousMode());
  // With the mode off, the engine flags take no lease even when both are true.
  narrator->setContinuousMode(false, true, true);
  EXPECT_EQ(kokoroLeases, (QList<bool>{true, false}));
  EXPECT_EQ(supertonicLeases, (QList<bool>{true, false}));
}

TEST_F(NarratorTest, GeneratedChunksStartPlaybackFirstAndAfterADrainAndOtherwiseOnlyLengthenIt) {
  const QString home = TestEnvironment::home();
  // Set by hand, as no generation runs here. The flag is what makes the later drain count as
  // waiting for more audio instead of the end.
  narrator->mutableSnapshot().generating = true;
  auto first = narrator->appendGeneratedChunk(writeChunk(home + "/c0.wav", 0.2));
  ASSERT_TRUE(first);
  EXPECT_NEAR(*first, 0.2, 1e-6);
  EXPECT_TRUE(narrator->snapshot().playing);
  EXPECT_TRUE(narrator->transport().isPlaying());
  EXPECT_TRUE(narrator->progressTimerRunning());

  // The whole snapshot is compared, so any other field that changed while a chunk was queued would
  // fail the test.
  const VoicePlaybackSnapshot before = published.last();
  ASSERT_TRUE(narrator->appendGeneratedChunk(writeChunk(home + "/c1.wav", 0.3)));
  VoicePlaybackSnapshot expected = before;
  expected.duration = narrator->transport().totalDuration();
  EXPECT_EQ(published.last(), expected) << "queued behind the playing audio: only the duration changes";
  EXPECT_EQ(narrator->playerIndex(), 0);

  pullUntilDrained();
  EXPECT_TRUE(narrator->waitingForContinuousBuffer()) << "drained while still generating";
  EXPECT_FALSE(narrator->snapshot().playing);
  EXPECT_FALSE(narrator->progressTimerRunning());

  // An append after a drain must restart playback at the new chunk, index 2, which begins at 0.2 +
  // 0.3 = 0.5 s. The chunks already heard are not replayed.
  ASSERT_TRUE(narrator->appendGeneratedChunk(writeChunk(home + "/c2.wav", 0.4)));
  EXPECT_EQ(narrator->playerIndex(), 2);
  EXPECT_TRUE(narrator->snapshot().playing);
  EXPECT_TRUE(narrator->transport().isPlaying());
  EXPECT_FALSE(narrator->waitingForContinuousBuffer());
  EXPECT_NEAR(narrator->transport().currentTime(), 0.5, 1e-6) << "the new chunk plays from its start";

  EXPECT_FALSE(narrator->appendGeneratedChunk(home + "/missing.wav"));
  EXPECT_EQ(narrator->chunkDurations().size(), 3u) << "a refused file changes nothing";
}

// Two triggers ask for more: entering a page, and generation going from busy to idle. Chunks 0 and
// 1 share page 1, so crossing between them does not ask again.
TEST_F(NarratorTest, ContinuousPlaybackAsksForMoreOncePerPageEnteredAndWhenGenerationGoesIdle) {
  loadPages({{1, 1, 10}, {1, 1, 10}, {1, 2, 10}}, true);
  narrator->setContinuousMode(true, false, false);
  QList<std::optional<int>> askedAt;
  // The page is recorded inside the callback, which shows that the narrator has updated it before
  // asking.
  narrator->onContinuousBufferNeeded = [this, &askedAt] { askedAt.append(narrator->lastContinuousPlaybackPage()); };
  advance(2.75);  // eleven ticks over three chunks
  EXPECT_EQ(askedAt, (QList<std::optional<int>>{1, 2}));

  askedAt.clear();
  // While generation is marked busy, publishing must not ask. The first finishGeneration() makes
  // the one change to idle; the second has no change to report.
  narrator->mutableSnapshot().generating = true;
  narrator->publishSnapshot();
  narrator->publishSnapshot();
  EXPECT_TRUE(askedAt.isEmpty());
  narrator->finishGeneration();
  EXPECT_EQ(askedAt.size(), 1) << "busy to idle";
  narrator->finishGeneration();
  EXPECT_EQ(askedAt.size(), 1);
}

// The range is zero-based and inclusive, while the results carry page numbers from one: 2 to 4
// gives pages 3 to 5. A null token means the read runs to its end.
TEST_F(NarratorTest, PageTextsReadEachPageAndStopWhenCancelled) {
  auto driver = std::make_shared<PagesDriver>();
  const auto pages = QCoro::waitFor(VoiceNarrator::pageTexts(driver, 2, 4, nullptr));
  EXPECT_EQ(pages,
            (QList<VoiceNarrator::PageText>{{3, "Text of page 3."}, {4, "Text of page 4."}, {5, "Text of page 5."}}));

  auto token = std::make_shared<NarrationCancellation>();
  // Reading starts with the call itself, before anything waits on the task. The cancel then stops
  // it at page 4, and the text read so far is returned, not thrown away.
  auto reading = VoiceNarrator::pageTexts(driver, 2, 4, token);
  token->cancel();  // the first page is read before the first yield
  const auto cancelled = QCoro::waitFor(reading);
  EXPECT_EQ(cancelled, (QList<VoiceNarrator::PageText>{{3, "Text of page 3."}}));
}

// Ranges are start and length within the trimmed text. The first sentence has 20 characters, a
// space sits at 20, and the second starts at 21 with 19, so both together make 40. That exceeds
// the limit of 24 and forces two chunks.
TEST_F(NarratorTest, PageChunkRangesCountFromTheTrimmedPageText) {
  const QString page = QStringLiteral("  First sentence here. Second one follows.  ");
  const auto descriptors = VoiceNarrator::chunkDescriptors("ignored", {{7, page}}, 24, false);
  ASSERT_EQ(descriptors.size(), 2);
  EXPECT_EQ(descriptors[0], (VoiceNarrator::ChunkDescriptorWithRange{7, "First sentence here.", TextRange{0, 20},
                                                                     "First sentence here."}));
  EXPECT_EQ(descriptors[1].rawRange, (TextRange{21, 19}));
  EXPECT_EQ(descriptors[1].rawText, "Second one follows.");
  const auto whole = VoiceNarrator::chunkDescriptors("ignored", {{7, page}}, 24, true);
  ASSERT_EQ(whole.size(), 1) << "Kokoro chunks are cut at 280 whatever the limit asked";
  EXPECT_EQ(whole[0].rawRange, (TextRange{0, 40}));
  EXPECT_TRUE(VoiceNarrator::chunkDescriptors("ignored", {{1, " \n\t "}}, 200, false).isEmpty());

  // With Kokoro, a chunk that normalises to nothing is dropped.
  const QString sentence = QString("Word ").repeated(54).trimmed() + ".";
  const QString page2 = sentence + " \u2605\u2605\u2605 \u2192 \u2605\u2605\u2605 \u2192 \u2605\u2605\u2605";
  const auto plainChunks = VoiceNarrator::chunkDescriptors({}, {{2, page2}}, 280, false);
  ASSERT_EQ(plainChunks.size(), 2);
  const auto spoken = VoiceNarrator::chunkDescriptors({}, {{2, page2}}, 280, true);
  ASSERT_EQ(spoken.size(), 1);
  EXPECT_EQ(spoken[0].rawText, sentence);

  // Without pages: plain chunks with their own text and no range.
  const auto plain = VoiceNarrator::chunkDescriptors("One. Two.", {}, 5, false);
  ASSERT_EQ(plain.size(), 2);
  EXPECT_EQ(plain[0], (VoiceNarrator::ChunkDescriptorWithRange{std::nullopt, "One.", std::nullopt, "One."}));
}

TEST_F(NarratorTest, ProgressTicksFeedTheProbeOnlyWhenItIsOn) {
  for (const bool on : {true, false}) {
    QStringList logged;
    PerformanceProbe::Hooks hooks;
    // Reading the test's clock makes the measured intervals exact, whatever the real speed of the
    // run.
    hooks.mediaClock = [this] { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); };
    hooks.log = [&logged](const QString& line) { logged << line; };
    PerformanceProbe::configureForTesting(on, hooks);
    // Ends the playback left by the previous round, so both rounds start alike.
    narrator->stop();
    loadPages({{60, 1, 10}}, true);
    advance(3.25);  // thirteen ticks; the first starts the report window, the last closes it
    // The log hook refers to a list local to this round, so the probe must let go of it before the
    // round ends, including on the early continue.
    PerformanceProbe::resetForTesting();
    if (!on) {
      EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
      continue;
    }
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    // Thirteen ticks have twelve gaps between them, each 250 ms, while the work line counts the
    // ticks themselves.
    EXPECT_TRUE(logged[0].startsWith("audio_interval n=12 avg=250.00ms")) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith("audio_work n=13 ")) << logged[1].toStdString();
  }
}

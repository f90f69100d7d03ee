/*
 * Checks how a VoiceStore takes in playback snapshots and answers questions about the loaded
 * audio. A snapshot is applied whole: absent values overwrite old ones, but tiny changes of
 * position, length or rate are held back. Position and length live in a separate progress object
 * with its own change signal, so a moving playhead does not notify listeners of the store itself.
 * The remaining tests cover rate labels, the matching of audio to a page or selection, and the
 * display mode's hold over auto-follow.
 */
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// A snapshot of a narration of page 3 playing ten seconds in.
VoicePlaybackSnapshot playingPage3() {
  VoicePlaybackSnapshot snapshot;
  snapshot.visible = true;
  snapshot.generating = true;
  snapshot.generationStatus = "Generating chunk 2 of 4...";
  snapshot.generationProgress = 0.25;
  snapshot.playing = true;
  snapshot.currentTime = 10;
  snapshot.duration = 30;
  snapshot.rate = 1.25f;
  snapshot.title = "Voice · p.3";
  snapshot.engineDescription = "Kokoro · af_heart";
  snapshot.pageStart = 3;
  snapshot.pageEnd = 3;
  return snapshot;
}
}  // namespace

TEST(VoiceStoreTest, RateLabelSnapsToQuartersWithOneDecimalOnHalfSteps) {
  const std::vector<std::pair<float, QString>> cases = {
      {0.1f, "0.5x"},    {0.5f, "0.5x"},   {0.62f, "0.5x"},  {0.625f, "0.75x"},
      {0.75f, "0.75x"},  {0.875f, "1.0x"}, {1.0f, "1.0x"},   {1.1f, "1.0x"},
      {1.125f, "1.25x"}, {1.2f, "1.25x"},  {1.25f, "1.25x"}, {1.5f, "1.5x"},
      {1.75f, "1.75x"},  {2.0f, "2.0x"},   {2.25f, "2.25x"}, {2.5f, "2.5x"},
      {2.75f, "2.75x"},  {2.875f, "3.0x"}, {2.9f, "3.0x"},   {3.0f, "3.0x"},
      {3.5f, "3.0x"},    {4.0f, "3.0x"},   {-2.0f, "0.5x"},  {std::numeric_limits<float>::quiet_NaN(), "3.0x"},
  };
  for (const auto& [rate, label] : cases) EXPECT_EQ(VoiceStore::rateLabel(rate), label) << rate;
}

TEST(VoiceStoreTest, ApplyingASnapshotCopiesItAndClearsAMissingError) {
  VoiceStore store;
  // An error is planted first, so its absence after the snapshot proves that it was cleared.
  store.setError("Kokoro failed: old");
  store.applySnapshot(playingPage3());
  EXPECT_TRUE(store.visible());
  EXPECT_FALSE(store.loading());
  EXPECT_TRUE(store.generating());
  EXPECT_EQ(store.generationStatus(), "Generating chunk 2 of 4...");
  EXPECT_EQ(store.generationProgress(), 0.25);
  EXPECT_TRUE(store.playing());
  EXPECT_EQ(store.playbackProgress().currentTime(), 10);
  EXPECT_EQ(store.playbackProgress().duration(), 30);
  EXPECT_EQ(store.rate(), 1.25f);
  EXPECT_EQ(store.title(), "Voice · p.3");
  EXPECT_EQ(store.engineDescription(), "Kokoro · af_heart");
  EXPECT_EQ(store.loadedPageStart(), 3);
  EXPECT_EQ(store.loadedPageEnd(), 3);
  EXPECT_EQ(store.loadedSelectionID(), std::nullopt);
  EXPECT_EQ(store.error(), "") << "a snapshot without an error clears the old one";

  // Only the selection and the error are set, so the pages and the progress from the earlier
  // snapshot must be replaced by nothing.
  VoicePlaybackSnapshot failed;
  failed.selectionID = "abc";
  failed.error = "Kokoro failed: no voice";
  store.applySnapshot(failed);
  EXPECT_EQ(store.error(), "Kokoro failed: no voice");
  EXPECT_EQ(store.loadedSelectionID(), "abc");
  EXPECT_EQ(store.loadedPageStart(), std::nullopt) << "an absent page is written as absent";
  EXPECT_EQ(store.generationProgress(), std::nullopt);
}

TEST(VoiceStoreTest, SmallMovesOfPositionLengthAndRateAreNotWritten) {
  VoiceStore store;
  store.applySnapshot(playingPage3());
  // The spies are attached after the first snapshot, so they count only what the later ones
  // change.
  QSignalSpy storeChanges(&store, &Store::changed);
  QSignalSpy progressChanges(&store.playbackProgress(), &Store::changed);

  store.applySnapshot(playingPage3());
  EXPECT_EQ(storeChanges.count(), 0) << "an equal snapshot assigns nothing";
  EXPECT_EQ(progressChanges.count(), 0);

  struct Case {
    const char* name;
    double time, duration;
    float rate;
    double expectedTime, expectedDuration;
    float expectedRate;
  };
  // The cases run in order on one store, and each is compared with the last written value, not the
  // last one offered. 10.1 stays out against 10, 10.2 is written, and 10.3 stays out because it is
  // only 0.1 from 10.2. Small steps therefore add up until one is written, and the shown time
  // cannot drift away.
  const std::vector<Case> cases = {
      {"0.1 s later stays", 10.1, 30.005, 1.2505f, 10, 30, 1.25f},
      {"0.2 s later is written", 10.2, 30.02, 1.5f, 10.2, 30.02, 1.5f},
      {"another 0.1 s stays", 10.3, 30.02, 1.5f, 10.2, 30.02, 1.5f},
  };
  for (const Case& c : cases) {
    VoicePlaybackSnapshot snapshot = playingPage3();
    snapshot.currentTime = c.time;
    snapshot.duration = c.duration;
    snapshot.rate = c.rate;
    store.applySnapshot(snapshot);
    EXPECT_DOUBLE_EQ(store.playbackProgress().currentTime(), c.expectedTime) << c.name;
    EXPECT_DOUBLE_EQ(store.playbackProgress().duration(), c.expectedDuration) << c.name;
    EXPECT_FLOAT_EQ(store.rate(), c.expectedRate) << c.name;
  }
  EXPECT_EQ(storeChanges.count(), 1) << "only the rate of the second snapshot reached the voice store";
}

// Any loaded page or selection counts as loaded audio. With a target selection, only audio of that
// same selection matches the target; without one, the audio must cover exactly the current page.
// The page check ignores the target, as the last case shows, and a range such as 4 to 5 does not
// match page 4.
TEST(VoiceStoreTest, LoadedAudioIsMatchedAgainstWhatThePanelPointsAt) {
  struct Case {
    const char* name;
    std::optional<QString> target;
    std::optional<int> currentPage;
    std::optional<int> loadedStart, loadedEnd;
    std::optional<QString> loadedSelection;
    bool hasLoaded, forTarget, forPage;
  };
  const std::vector<Case> cases = {
      {"nothing loaded", std::nullopt, 4, std::nullopt, std::nullopt, std::nullopt, false, false, false},
      {"the current page", std::nullopt, 4, 4, 4, std::nullopt, true, true, true},
      {"a range over the page", std::nullopt, 4, 4, 5, std::nullopt, true, false, false},
      {"another page", std::nullopt, 4, 5, 5, std::nullopt, true, false, false},
      {"no current page", std::nullopt, std::nullopt, 4, 4, std::nullopt, true, false, false},
      {"a selection only", std::nullopt, 4, std::nullopt, std::nullopt, "s1", true, false, false},
      {"the target selection", "s1", 4, std::nullopt, std::nullopt, "s1", true, true, false},
      {"another selection", "s1", 4, std::nullopt, std::nullopt, "s2", true, false, false},
      {"a target over the loaded page", "s1", 4, 4, 4, std::nullopt, true, false, true},
  };
  for (const Case& c : cases) {
    VoiceStore store;
    VoicePlaybackSnapshot snapshot;
    snapshot.pageStart = c.loadedStart;
    snapshot.pageEnd = c.loadedEnd;
    snapshot.selectionID = c.loadedSelection;
    store.applySnapshot(snapshot);
    // Target and page are set after the snapshot, so the answers must follow later changes of
    // either and not just the arrival of audio.
    store.setTargetSelectionID(c.target);
    store.setCurrentPage(c.currentPage);
    EXPECT_EQ(store.hasLoadedAudio(), c.hasLoaded) << c.name;
    EXPECT_EQ(store.hasAudioForTarget(), c.forTarget) << c.name;
    EXPECT_EQ(store.hasAudioForCurrentPage(), c.forPage) << c.name;
  }
}

TEST(VoiceStoreTest, OrpTurnsFollowOffOnEveryAssignment) {
  VoiceStore store;
  EXPECT_EQ(store.displayMode(), ReadingDisplayMode::karaoke);
  store.setKaraokeAutoFollowEnabled(true);
  store.setDisplayMode(ReadingDisplayMode::karaoke);
  EXPECT_TRUE(store.karaokeAutoFollowEnabled()) << "karaoke leaves follow as it was";

  store.setDisplayMode(ReadingDisplayMode::orp);
  EXPECT_FALSE(store.karaokeAutoFollowEnabled());
  // Follow can be switched on again while in this mode. Doing so here exposes a setter that
  // returns early on an unchanged mode, as follow would then stay on.
  store.setKaraokeAutoFollowEnabled(true);
  store.setDisplayMode(ReadingDisplayMode::orp);
  EXPECT_FALSE(store.karaokeAutoFollowEnabled()) << "assigning the same mode runs the rule too";
}

// Stored text must match exactly, without trimming or case folding, and anything else parses to no
// value. Labels are for display: "Karaoke" is a label but not a valid stored text, so the two must
// not be swapped.
TEST(VoiceStoreTest, DisplayModesParseCaseSensitivelyAndCarryTheirLabels) {
  EXPECT_EQ(fromStoredText<ReadingDisplayMode>("karaoke"), ReadingDisplayMode::karaoke);
  EXPECT_EQ(fromStoredText<ReadingDisplayMode>("orp"), ReadingDisplayMode::orp);
  for (const char* text : {"Karaoke", "ORP", "", " orp"}) {
    EXPECT_EQ(fromStoredText<ReadingDisplayMode>(text), std::nullopt) << text;
  }
  EXPECT_EQ(readingDisplayModeLabel(ReadingDisplayMode::karaoke), "Karaoke");
  EXPECT_EQ(readingDisplayModeLabel(ReadingDisplayMode::orp), "ORP");
  EXPECT_EQ(storedText(ReadingDisplayMode::orp), "orp");
}

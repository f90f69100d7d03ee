#include "NarratorFixture.h"
#include "model_service/ModelServicePaths.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {
const std::optional<QString> none;
}  // namespace

TEST_F(NarratorTest, AFolderLoadsItsAudioFilesInNameOrderWhateverTheCaseOfTheirExtension) {
  const QString folder =
      savedFolder("mixed", {{"chunk-000.wav", 0.5}, {"chunk-001.WAV", 0.25}}, sync(QJsonArray{5, 7}, QJsonArray{1, 1}));
  QFile notes(folder + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not audio");
  notes.close();
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Mixed", none, 1, 1, none, 1.0f, false));
  ASSERT_EQ(narrator->chunkDurations().size(), 2u);
  EXPECT_NEAR(narrator->chunkDurations()[0], 0.5, 1e-6);
  EXPECT_NEAR(narrator->chunkDurations()[1], 0.25, 1e-6);

  // Plain string order of the names: 1000 comes between 100 and 101.
  const QString numbered =
      savedFolder("numbered", {{"chunk-101.wav", 0.3}, {"chunk-1000.wav", 0.2}, {"chunk-100.wav", 0.1}});
  ASSERT_TRUE(narrator->loadSavedNarration(numbered, "Numbered", none, 1, 1, none, 1.0f, false));
  ASSERT_EQ(narrator->chunkDurations().size(), 3u);
  EXPECT_NEAR(narrator->chunkDurations()[0], 0.1, 1e-6);
  EXPECT_NEAR(narrator->chunkDurations()[1], 0.2, 1e-6);
  EXPECT_NEAR(narrator->chunkDurations()[2], 0.3, 1e-6);
}

TEST_F(NarratorTest, WithoutAutoplayTheNarrationWaitsAtTheStartAndWithItPlays) {
  const QString folder = savedFolder("two", {{"a.wav", 1.0}, {"b.wav", 0.5}});
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Chapter", "Kokoro \u00b7 af_heart", 2, 3, none, 1.4f, false));
  VoicePlaybackSnapshot expected;
  expected.visible = true;
  expected.duration = narrator->transport().totalDuration();
  expected.rate = 1.5f;
  expected.title = "Chapter";
  expected.engineDescription = "Kokoro \u00b7 af_heart";
  expected.pageStart = 2;
  expected.pageEnd = 3;
  EXPECT_NEAR(expected.duration, 1.5, 1e-6);
  EXPECT_EQ(published.last(), expected);
  EXPECT_FALSE(narrator->transport().isPlaying());
  EXPECT_FALSE(narrator->progressTimerRunning());
  EXPECT_EQ(narrator->transport().rate(), 1.0f) << "the transport's own rate is left alone";

  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Chapter", none, 2, 3, none, 1.0f, true));
  EXPECT_TRUE(published.last().playing);
  EXPECT_EQ(published.last().engineDescription, "Cached audio");
  EXPECT_TRUE(narrator->transport().isPlaying());
  advance(0.5);
  EXPECT_NEAR(published.last().currentTime, 0.5, 1e-9);
}

// A page narration plays whenever it has audio; its sync map is used only when it is complete, of
// version 7 and made with the same engine line. A selection narration loads only with such a map.
TEST_F(NarratorTest, TheSyncMapIsUsedOnlyWhenItMatchesAndASelectionNeedsOne) {
  const QList<std::pair<QString, double>> four = {{"c0.wav", 0.2}, {"c1.wav", 0.2}, {"c2.wav", 0.2}, {"c3.wav", 0.2}};
  const QJsonArray chars{10, 20, 30, 40}, pages{1, 1, 2, 2};
  QJsonObject withEngine = sync(chars, pages);
  withEngine["engineDescription"] = "Kokoro";
  QJsonObject shortMap = sync(QJsonArray{10, 20, 30}, QJsonArray{1, 1, 2});
  QJsonObject badRanges = sync(chars, pages);
  badRanges["chunkRawRanges"] = QJsonArray{"0,10", QJsonValue(), QJsonValue(), QJsonValue()};
  QJsonObject withLists = sync(chars, pages);
  withLists["chunkRawRanges"] = QJsonArray{QJsonArray{0, 10}, QJsonValue(), QJsonArray{0, 30}, QJsonArray{31, 40}};
  withLists["chunkRawTexts"] = QJsonArray{"a", QJsonValue(), "c", "d"};
  QJsonObject shortLists = sync(chars, pages);
  shortLists["chunkRawTexts"] = QJsonArray{"a"};
  // One optional key of the wrong kind costs that key only.
  QJsonObject badTexts = sync(chars, pages);
  badTexts["chunkRawTexts"] = QJsonArray{"a", 5, "c", "d"};
  QJsonObject numberedEngine = sync(chars, pages);
  numberedEngine["engineDescription"] = 7;
  QJsonObject textVersion = sync(chars, pages);
  textVersion["synthesisVersion"] = "7";

  const struct {
    const char* name;
    QJsonObject map;
    std::optional<QString> engine;
    bool pageSync;       // a page narration gets sync data
    bool selectionLoads; // a selection narration loads at all
  } cases[] = {
      {"plain", sync(chars, pages), none, true, true},
      {"version6", sync(chars, pages, 6), none, false, false},
      {"noVersion", QJsonObject{{"chunkChars", chars}, {"chunkPages", pages}}, none, false, false},
      {"threeOfFour", shortMap, none, false, true},
      {"noPages", QJsonObject{{"synthesisVersion", 7}, {"chunkChars", chars}}, none, false, false},
      {"badRanges", badRanges, none, true, true},
      {"badTexts", badTexts, none, true, true},
      {"numberedEngineLine", numberedEngine, none, true, true},
      {"textVersion", textVersion, none, false, false},
      {"anyEngineLine", withEngine, none, true, false},
      {"sameEngineLine", withEngine, "Kokoro", true, true},
      {"otherEngineLine", withEngine, "Supertonic", false, false},
      {"engineLineMissing", sync(chars, pages), "Kokoro", false, false},
      {"withLists", withLists, none, true, true},
      {"shortLists", shortLists, none, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = savedFolder(c.name, four, c.map);
    ASSERT_TRUE(narrator->loadSavedNarration(folder, "Pages", c.engine, 1, 2, none, 1.0f, false));
    ASSERT_EQ(narrator->chunkDurations().size(), 4u);
    EXPECT_EQ(!narrator->syncChunkPages().isEmpty(), c.pageSync);
    if (c.pageSync) {
      EXPECT_EQ(narrator->syncChunkChars().size(), 4);
      EXPECT_EQ(narrator->syncChunkRawRanges().size(), 4);
      EXPECT_EQ(narrator->syncChunkRawTexts().size(), 4);
      EXPECT_EQ(narrator->syncTotalChars(), 100);
      EXPECT_EQ(narrator->syncPageTotalChars(), (QMap<int, qsizetype>{{1, 30}, {2, 70}}));
      EXPECT_TRUE(narrator->currentPagePosition());
    } else {
      EXPECT_TRUE(narrator->syncChunkChars().isEmpty());
      EXPECT_EQ(narrator->currentPagePosition(), std::nullopt);
    }

    narrator->stop();
    const bool loaded =
        narrator->loadSavedNarration(folder, "Selection", c.engine, std::nullopt, std::nullopt, "doc|sel", 1.0f, false);
    EXPECT_EQ(loaded, c.selectionLoads);
    EXPECT_EQ(narrator->snapshot().visible, c.selectionLoads) << "a refused selection leaves the player as it was";
  }

  // What the lists hold, and none where a list is missing or of another length.
  ASSERT_TRUE(narrator->loadSavedNarration(savedFolder("withLists", four, withLists), "P", none, 1, 2, none, 1, false));
  EXPECT_EQ(narrator->syncChunkRawRanges(),
            (QList<std::optional<TextRange>>{TextRange{0, 10}, std::nullopt, TextRange{0, 30}, TextRange{31, 40}}));
  EXPECT_EQ(narrator->syncChunkRawTexts(), (QList<std::optional<QString>>{"a", std::nullopt, "c", "d"}));
  ASSERT_TRUE(
      narrator->loadSavedNarration(savedFolder("shortLists", four, shortLists), "P", none, 1, 2, none, 1, false));
  EXPECT_EQ(narrator->syncChunkRawTexts(), QList<std::optional<QString>>(4));
  EXPECT_EQ(narrator->syncChunkRawRanges(), QList<std::optional<TextRange>>(4));
  ASSERT_TRUE(narrator->loadSavedNarration(savedFolder("badTexts", four, badTexts), "P", none, 1, 2, none, 1, false));
  EXPECT_EQ(narrator->syncChunkRawTexts(), QList<std::optional<QString>>(4)) << "the wrong key reads as absent";
  EXPECT_EQ(narrator->syncChunkChars(), (QList<int>{10, 20, 30, 40})) << "the rest of the map is kept";
}

TEST_F(NarratorTest, AFolderWithoutPlayableAudioLeavesThePlayingNarrationAlone) {
  loadPages({{2, 1, 10}, {2, 2, 10}}, true);
  advance(1);
  const VoicePlaybackSnapshot playing = narrator->snapshot();
  const qsizetype publishes = published.size();

  const QString corrupt = TestEnvironment::home() + "/corrupt";
  ASSERT_TRUE(QDir().mkpath(corrupt));
  for (const char* name : {"/chunk-000.wav", "/chunk-001.wav"}) {
    QFile file(corrupt + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF but not really audio");
  }
  const QString empty = TestEnvironment::home() + "/empty";
  ASSERT_TRUE(QDir().mkpath(empty));
  for (const QString& folder : {corrupt, empty, TestEnvironment::home() + "/missing"}) {
    EXPECT_FALSE(narrator->loadSavedNarration(folder, "Other", none, 5, 5, none, 1.0f, true)) << folder.toStdString();
  }
  EXPECT_EQ(narrator->snapshot(), playing);
  EXPECT_EQ(published.size(), publishes);
  EXPECT_TRUE(narrator->transport().isPlaying());
  EXPECT_EQ(narrator->chunkDurations().size(), 2u);
  advance(1);
  EXPECT_NEAR(narrator->snapshot().currentTime, 2.0, 1e-9) << "still playing on";
}

TEST_F(NarratorTest, WorkFoldersAreNewPrivateFoldersInsideTheServiceOutputFolder) {
  const auto first = VoiceNarrator::makeWorkFolder();
  const auto second = VoiceNarrator::makeWorkFolder();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  const QFileInfo one(*first), two(*second);
  EXPECT_TRUE(one.isDir() && two.isDir());
  EXPECT_EQ(one.absolutePath(), two.absolutePath());
  EXPECT_EQ(one.absolutePath(), ModelServicePaths::outputFolder().value());
  EXPECT_TRUE(one.fileName().startsWith("voice-"));
  EXPECT_EQ(one.permissions() & 0x0077, 0) << "closed to the group and others";

  writeChunk(*first + "/chunk-000.wav", 0.1);
  VoiceNarrator::removeFile(*first);
  EXPECT_FALSE(QFileInfo::exists(*first));
  VoiceNarrator::removeFile(*first);  // already gone: nothing to report
}

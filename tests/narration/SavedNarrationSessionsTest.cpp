#include "VoiceControllerFixture.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::shared_ptr<ScriptedPages> savedNumberedPages(int count) {
  QMap<int, QString> texts;
  for (int page = 1; page <= count; ++page) texts.insert(page, QStringLiteral("Page %1 speaks.").arg(page));
  return std::make_shared<ScriptedPages>(texts, count);
}

QString narrationFolders() { return StandardFolders::applicationData() + "/voice-sessions"; }

}  // namespace

class SavedNarrationSessionsTest : public VoiceControllerTest {
 protected:
  // A voice_session row of the open document, as a kept narration writes it.
  void saveRow(const QString& id, int start, int end, std::optional<QString> folder, double createdAt,
               const QString& voice = {}) {
    Statement insert = database.prepare(
        "INSERT INTO voice_session (id, doc_id, doc_title, page_start, page_end, provider, voice_name, "
        "estimated_cost_usd, audio_path, created_at) VALUES (?, ?, 'Pages', ?, ?, 'kokoro', ?, NULL, ?, ?);");
    insert.bindAll(id, documents.currentDocumentId(), start, end,
                   voice.isEmpty() ? VoiceController::narrationVoiceName(settings) : voice, folder, createdAt);
    ASSERT_TRUE(insert.run());
  }

  // A saved narration in the application's narration folder: two chunk files per page and the
  // sync map that ties them to the page text.
  QString narration(const QString& name, const QList<int>& pages) {
    const QString folder = narrationFolders() + "/" + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    QJsonArray chars, chunkPages, ranges, texts;
    int index = 0;
    for (int page : pages) {
      for (int half = 0; half < 2; ++half) {
        writeChunk(folder + QStringLiteral("/chunk-%1.wav").arg(index++, 3, 10, QLatin1Char('0')), 0.5);
        chars.append(7);
        chunkPages.append(page);
        ranges.append(QJsonArray{half * 8, 7});
        texts.append(half == 0 ? QStringLiteral("Page %1").arg(page) : QStringLiteral("speaks."));
      }
    }
    const QJsonObject sync{{"synthesisVersion", VoiceNarrator::syncManifestVersion},
                           {"engineDescription", VoiceController::savedNarrationDescription(
                                                     "kokoro", VoiceController::narrationVoiceName(settings))},
                           {"chunkChars", chars},
                           {"chunkPages", chunkPages},
                           {"chunkRawRanges", ranges},
                           {"chunkRawTexts", texts}};
    QFile file(folder + "/sync.json");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(sync).toJson());
    return folder;
  }

  QStringList rowIds() const {
    QStringList ids;
    for (const PersistedVoiceSession& row : database.voiceSessions(documents.currentDocumentId(), 100))
      ids.append(row.id);
    return ids;
  }
};

TEST_F(SavedNarrationSessionsTest, ClearAudioReadsPagesAndLabelsThem) {
  struct Case {
    const char* argument;
    int pageCount;
    std::optional<QList<int>> pages;
    QString label;
  };
  const std::vector<Case> cases = {
      {"", 10, QList<int>{4}, "p.4"},
      {" Page ", 10, QList<int>{4}, "p.4"},
      {"all", 3, QList<int>{1, 2, 3}, "p.1-3"},
      {"1,3-5", 10, QList<int>{1, 3, 4, 5}, "p.1,3-5"},
      {"8,1-3,5,7", 10, QList<int>{1, 2, 3, 5, 7, 8}, "p.1-3,5,7-8"},
      {"5-3, 9999", 10, QList<int>{3, 4, 5, 10}, "p.3-5,10"},
      {"current", 10, std::nullopt, ""},
      {"x", 10, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto pages = VoiceController::clearAudioPages(c.argument, c.pageCount, 4);
    EXPECT_EQ(pages, c.pages) << c.argument;
    if (pages) {
      EXPECT_EQ(VoiceController::pageSelectionLabel(*pages), c.label) << c.argument;
    }
  }
  EXPECT_EQ(VoiceController::pageSelectionLabel({}), "p.--");
}

TEST_F(SavedNarrationSessionsTest, ClearAudioDeletesEveryRowTouchingThePages) {
  controller.clearAudio("", runtime);
  EXPECT_EQ(status.current(), "Open a document first");

  open(savedNumberedPages(10), 4);
  saveRow("p3-5", 3, 5, std::nullopt, 100);
  saveRow("p6", 6, 6, std::nullopt, 200);
  saveRow("p0", 0, 0, std::nullopt, 300);
  saveRow("p2", 2, 2, std::nullopt, 400);

  controller.clearAudio("current", runtime);
  EXPECT_EQ(status.current(), "Usage: :clearaudio [p|page|a|all|3|3-5|1,3-5]");
  controller.clearAudio("9", runtime);
  EXPECT_EQ(status.current(), "No audio found for p.9");
  EXPECT_EQ(rowIds().size(), 4);

  controller.clearAudio("", runtime);
  EXPECT_EQ(status.current(), "Cleared 1 audio item for p.4");
  EXPECT_EQ(rowIds(), (QStringList{"p0", "p2", "p6"}));

  controller.clearAudio("1,3-5", runtime);
  EXPECT_EQ(status.current(), "Cleared 1 audio item for p.1,3-5") << "page 0 is page 1";
  controller.clearAudio("a", runtime);
  EXPECT_EQ(status.current(), "Cleared 2 audio items for p.1-10");
  EXPECT_TRUE(rowIds().isEmpty());
  EXPECT_TRUE(store.historyRows().isEmpty());
}

TEST_F(SavedNarrationSessionsTest, SpaceReplaysTheSavedPageWithItsSyncDataAndNeverSynthesises) {
  open(savedNumberedPages(10), 3);
  const QString folder = narration("page-three", {3});
  saveRow("p3", 3, 3, folder, 100);
  controller.openVoicePanel(runtime);
  EXPECT_EQ(store.pageHint(), "Viewing p.3. Saved audio exists; press G to load or regenerate.");

  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "Voice replay · p.3");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{3, 3}));
  EXPECT_EQ(narrator->syncChunkRawTexts().first(), "Page 3");
  EXPECT_EQ(store.loadedPageStart(), 3);
  EXPECT_TRUE(store.playing());
  EXPECT_EQ(audioOutputPreparations, 1);
  settle();
  EXPECT_TRUE(speech->calls.isEmpty()) << "no synthesis for saved audio";

  controller.openAudioPanel(runtime);
  EXPECT_EQ(status.current(), "1 audio item");
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::audio);
  EXPECT_EQ(store.historyRows().size(), 1);

  controller.clearAudio("3", runtime);
  EXPECT_EQ(status.current(), "Cleared 1 audio item for p.3");
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(rowIds().isEmpty());
  EXPECT_FALSE(store.visible()) << "the loaded narration of the row stopped";
  controller.openAudioPanel(runtime);
  EXPECT_EQ(status.current(), "0 audio items");
}

// A page narration that finished is kept: its audio and sync map in a folder of its own and a row
// of the document's audio, so that it counts among the document's narrations and the next play of
// the page replays it instead of making it again.
TEST_F(SavedNarrationSessionsTest, AFinishedPageNarrationIsKeptAndReplaysWithoutSynthesis) {
  open(savedNumberedPages(10), 3);
  controller.startPageGeneration(documents.driver(), 3, 3, "p.3", runtime);
  settle();
  ASSERT_FALSE(narrator->chunkDurations().empty());
  const QList<PersistedVoiceSession> rows = database.voiceSessions(documents.currentDocumentId(), 10);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].pageStart, 3);
  EXPECT_EQ(rows[0].pageEnd, 3);
  EXPECT_EQ(rows[0].provider, "kokoro");
  EXPECT_EQ(rows[0].voiceName, VoiceController::narrationVoiceName(settings));
  ASSERT_TRUE(rows[0].audioPath);
  EXPECT_TRUE(rows[0].audioPath->startsWith(narrationFolders() + "/"));
  QFile sync(*rows[0].audioPath + "/sync.json");
  ASSERT_TRUE(sync.open(QIODevice::ReadOnly));
  const Result<VoiceNarrator::SyncManifest> manifest = VoiceNarrator::SyncManifest::fromJson(sync.readAll());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->synthesisVersion, VoiceNarrator::syncManifestVersion);
  EXPECT_EQ(manifest->chunkPages, narrator->syncChunkPages());
  EXPECT_EQ(manifest->chunkRawTexts, narrator->syncChunkRawTexts());
  EXPECT_EQ(store.historyRows().size(), 1) << "the audio lists see it at once";
  controller.openAudioPanel(runtime);
  EXPECT_EQ(status.current(), "1 audio item");

  const QList<std::optional<int>> pages = narrator->syncChunkPages();
  controller.stopVoice(runtime);
  speech->calls.clear();
  controller.openVoicePanel(runtime);
  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "Voice replay · p.3");
  EXPECT_EQ(narrator->syncChunkPages(), pages);
  settle();
  EXPECT_TRUE(speech->calls.isEmpty()) << "replayed, not made again";
  EXPECT_EQ(database.voiceSessions(documents.currentDocumentId(), 10).size(), 1) << "a replay is not kept twice";
}

TEST_F(SavedNarrationSessionsTest, ASavedRowWhoseFolderCannotLoadIsNarratedAnew) {
  open(savedNumberedPages(10), 4);
  saveRow("p4", 4, 4, narrationFolders() + "/gone", 100);
  controller.openVoicePanel(runtime);
  controller.togglePlayback(runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:4-4:kokoro");
  EXPECT_EQ(status.current(), "Voice replay · p.4");
}

TEST_F(SavedNarrationSessionsTest, AFolderOutsideTheNarrationFoldersIsNeverRemoved) {
  ASSERT_FALSE(VoiceController::removeSavedNarrationFolder("/"));
  ASSERT_TRUE(QFileInfo::exists("/"));

  open(savedNumberedPages(10), 1);
  const QString home = TestEnvironment::home();
  const QString elsewhere = home + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QFile(elsewhere + "/keep.txt").open(QIODevice::WriteOnly));
  ASSERT_TRUE(QDir().mkpath(narrationFolders()));
  const QString link = narrationFolders() + "/link";
  ASSERT_TRUE(QFile::link(elsewhere, link));
  const QString own = narration("own", {1});

  saveRow("root", 1, 1, QString("/"), 100);
  saveRow("home", 1, 1, home, 200);
  saveRow("link", 1, 1, link, 300);
  saveRow("climb", 1, 1, narrationFolders() + "/../../..", 400);
  saveRow("own", 1, 1, own, 500);
  controller.clearAudio("1", runtime);

  EXPECT_EQ(status.current(), "Cleared 5 audio items for p.1");
  EXPECT_TRUE(rowIds().isEmpty()) << "every row goes, removed or not";
  EXPECT_FALSE(QFileInfo::exists(own));
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(StandardFolders::applicationData()));
  EXPECT_TRUE(QFileInfo::exists(home));
}

TEST_F(SavedNarrationSessionsTest, PreviousAndNextStepThroughTheSavedPagesOfTheCurrentVoice) {
  open(savedNumberedPages(12), 5);
  saveRow("p2", 2, 2, narration("p2", {2}), 100);
  saveRow("p5-old", 5, 5, narration("p5-old", {5}), 100);
  saveRow("p5-new", 5, 5, narration("p5-new", {5}), 300);
  saveRow("p7-other-voice", 7, 7, narration("p7", {7}), 400, "other:voice");
  saveRow("p9", 9, 9, narration("p9", {9}), 100);
  saveRow("p3-4", 3, 4, narration("p3-4", {3, 4}), 500);

  const auto id = [](const std::optional<PersistedVoiceSession>& row) { return row ? row->id : QString("none"); };
  EXPECT_EQ(id(controller.adjacentSession(5, -1, runtime)), "p2");
  EXPECT_EQ(store.historyRows().size(), 6) << "the history was loaded when it held no candidate";
  EXPECT_EQ(id(controller.adjacentSession(5, 1, runtime)), "p9") << "another voice's page 7 is not one";
  EXPECT_EQ(id(controller.adjacentSession(2, 1, runtime)), "p5-new");
  EXPECT_EQ(id(controller.adjacentSession(9, 1, runtime)), "none");
  EXPECT_EQ(id(controller.savedSession(7, runtime)), "none");
  EXPECT_EQ(id(controller.savedSession(5, runtime)), "p5-new");

  controller.loadAdjacentSession(-1, runtime);
  EXPECT_EQ(viewer.shownPages, QList<int>{1});
  EXPECT_EQ(store.currentPage(), 2);
  EXPECT_EQ(store.loadedPageStart(), 2);
  EXPECT_FALSE(store.playing()) << "loaded, not started";
  EXPECT_EQ(status.current(), "Voice loaded · p.2");

  viewer.page = 9;
  controller.loadAdjacentSession(1, runtime);
  EXPECT_EQ(status.current(), "No next voice audio");
  viewer.page = 2;
  controller.loadAdjacentSession(-1, runtime);
  EXPECT_EQ(status.current(), "No previous voice audio");
  EXPECT_TRUE(speech->calls.isEmpty());
}

TEST_F(SavedNarrationSessionsTest, DocumentListsFallBackToTheHistory) {
  open(savedNumberedPages(12), 1);
  saveRow("a", 1, 1, std::nullopt, 100);
  saveRow("b", 2, 2, std::nullopt, 200);
  const QString id = documents.currentDocumentId();
  EXPECT_EQ(controller.voiceSessions(id, 0, runtime).size(), 1);
  EXPECT_EQ(controller.voiceSessions(id, 10, runtime).size(), 2);

  // Rows the database no longer answers for come from the history, at most max(limit, 1).
  PersistedVoiceSession kept{"kept", id, "Pages", 3, 3, "kokoro", "v", std::nullopt, std::nullopt, {}};
  PersistedVoiceSession other = kept;
  other.docId = "another";
  store.setHistoryRows({other, kept, kept});
  ASSERT_TRUE(database.deleteVoiceSessions({"a", "b"}));
  EXPECT_EQ(controller.voiceSessions(id, 0, runtime), QList<PersistedVoiceSession>{kept});
  EXPECT_EQ(controller.voiceSessions(id, 5, runtime).size(), 2);
}

TEST_F(SavedNarrationSessionsTest, ARowLoadsWithoutAnOpenDocument) {
  PersistedVoiceSession row{"p3-5",
                            "doc",
                            "Pages",
                            3,
                            5,
                            "kokoro",
                            VoiceController::narrationVoiceName(settings),
                            std::nullopt,
                            narration("p3-5", {3, 4, 5}),
                            {}};
  controller.loadSavedSession(row, runtime, true);
  EXPECT_EQ(status.current(), "Voice replay · p.3-5");
  EXPECT_EQ(store.title(), "Voice · p.3-5");
  EXPECT_TRUE(store.playing());

  row.audioPath = narrationFolders() + "/missing";
  controller.loadSavedSession(row, runtime, false);
  EXPECT_EQ(status.current(), "Open a document first");
}

TEST_F(SavedNarrationSessionsTest, ASelectionReplaysOnlyItsOwnSavedAudio) {
  EXPECT_EQ(VoiceController::selectionAudioFolder("../etc"), std::nullopt);
  EXPECT_EQ(VoiceController::selectionAudioFolder("ABC123"), std::nullopt);
  EXPECT_EQ(VoiceController::selectionAudioFolder(""), std::nullopt);
  EXPECT_EQ(VoiceController::selectionAudioFolder("0a9f"),
            StandardFolders::applicationData() + "/voice-selection/0a9f");

  open(savedNumberedPages(10), 2);
  controller.openVoicePanel(runtime);
  viewer.selection = "Page 2 speaks.";
  viewer.selectionPage = 2;
  controller.updateSelectionTarget(runtime);
  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "No voice audio for selection");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt) << "Space never generates a selection";

  const auto target = controller.makeSelectionTarget(viewer.selection, 2, runtime);
  const QString folder = *VoiceController::selectionAudioFolder(target->id);
  ASSERT_TRUE(QDir().mkpath(folder));
  writeChunk(folder + "/chunk-000.wav", 0.5);
  QFile sync(folder + "/sync.json");
  ASSERT_TRUE(sync.open(QIODevice::WriteOnly));
  sync.write(QJsonDocument(QJsonObject{{"synthesisVersion", VoiceNarrator::syncManifestVersion},
                                       {"engineDescription", VoiceController::engineDescription(settings)},
                                       {"chunkChars", QJsonArray{14}},
                                       {"chunkPages", QJsonArray{2}}})
                 .toJson());
  sync.close();
  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "Voice selection replay");
  EXPECT_EQ(store.loadedSelectionID(), target->id);
  EXPECT_TRUE(store.playing());
}

#include "persistence/Database.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressFixture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
// The heatmap file as written so far, or an empty object when there is none.
QJsonObject heatmapFile(const QString& documentId) {
  HeatmapStore::shared().executor().waitForDone();
  QFile file(HeatmapStore::snapshotPath(documentId));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList logLines() {
  QFile file(QDir::home().filePath(".local/share/activity/events.jsonl"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs loads and saves to their end, their results applied on the main thread.
void drain(ProgressController& controller) {
  for (int round = 0; round < 3; ++round) {
    HeatmapStore::shared().executor().waitForDone();
    controller.waitForCommentFiles();
    QCoreApplication::processEvents();
  }
}
}  // namespace

TEST_F(ProgressTest, IntervalsAreCreditedFromAFifthOfASecondToTenMinutes) {
  const struct {
    double interval;
    double credited;
  } cases[] = {{0.1, 0}, {0.2, 0.2}, {600, 600}, {600.5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    progress.reset();
    turnTo(1);
    turnTo(2);
    advance(c.interval);
    turnTo(1);
    EXPECT_DOUBLE_EQ(progress.pageTimings().value(2), c.credited);
    EXPECT_EQ(progress.trackedPage, 1) << "the move happens whatever was credited";
    EXPECT_EQ(progress.pageRevisits().value(1), 1) << "and so does the revisit";
  }
}

TEST_F(ProgressTest, PagesOneTwoOneCountOneRevisit) {
  turnTo(1);
  EXPECT_TRUE(progress.pageTimings().isEmpty()) << "the first page starts tracking only";
  advance(3);
  turnTo(2);
  advance(3);
  turnTo(1);
  EXPECT_EQ(progress.pageRevisits(), (QHash<int, int>{{1, 1}}));
  EXPECT_EQ(progress.pagesVisited, (QSet<int>{1, 2}));
  EXPECT_EQ(progress.recentPageHistory, (QList<int>{1, 2, 1}));
  EXPECT_EQ(progress.pageTimings(), (QHash<int, double>{{1, 3}, {2, 3}}));

  viewerPage = 14;  // beyond the document: its last page
  controller.updateReadingProgressForPageChange(runtime());
  EXPECT_EQ(progress.trackedPage, 10);
}

TEST_F(ProgressTest, TheSamePageAgainChangesNothing) {
  turnTo(3);
  advance(7);
  turnTo(3);
  EXPECT_TRUE(progress.pageTimings().isEmpty());
  EXPECT_EQ(progress.recentPageHistory, QList<int>{3});
  EXPECT_EQ(clock.pendingCount(), 0) << "no save scheduled";
}

TEST_F(ProgressTest, RecentHistoryKeepsTheLastFortyWithoutRepeats) {
  for (int page = 1; page <= 41; ++page) ProgressController::recordRecentPage(page, progress);
  ProgressController::recordRecentPage(41, progress);
  ProgressController::recordRecentPage(0, progress);
  ASSERT_EQ(progress.recentPageHistory.size(), 40);
  EXPECT_EQ(progress.recentPageHistory.first(), 2);
  EXPECT_EQ(progress.recentPageHistory.last(), 41);
}

TEST_F(ProgressTest, SnapshotsCreditTheStayAndAnIdleStretchIsDropped) {
  turnTo(4);
  advance(5);
  snapshot();
  advance(5);
  snapshot();
  EXPECT_DOUBLE_EQ(progress.pageTimings().value(4), 10);

  advance(700);  // asleep
  snapshot();
  EXPECT_DOUBLE_EQ(progress.pageTimings().value(4), 10) << "the idle stretch is not reading";
  advance(5);
  snapshot();
  EXPECT_DOUBLE_EQ(progress.pageTimings().value(4), 15) << "the reading after it counts again";
}

TEST_F(ProgressTest, ABurstOfChangesWritesTheHeatmapOnce350msAfterTheLast) {
  turnTo(1);
  advance(1);
  turnTo(2);
  advance(0.3);
  snapshot();
  advance(0.3);
  turnTo(3);
  EXPECT_TRUE(heatmapFile(documentId).isEmpty()) << "every earlier save was replaced before it ran";
  advance(0.349);
  EXPECT_TRUE(heatmapFile(documentId).isEmpty());
  advance(0.002);
  const QJsonObject saved = heatmapFile(documentId);
  EXPECT_EQ(saved["pageTimings"].toObject().keys(), (QStringList{"1", "2"}));
  EXPECT_DOUBLE_EQ(saved["pageTimings"].toObject()["2"].toDouble(), 0.6);
}

TEST_F(ProgressTest, ResetsCancelThePendingSaveAndPersistNowWritesBesideIt) {
  turnTo(1);
  advance(2);
  turnTo(2);
  progress.reset();
  advance(1);
  EXPECT_TRUE(heatmapFile(documentId).isEmpty()) << "reset() cancelled it";

  turnTo(1);
  advance(2);
  turnTo(2);
  controller.resetTracking(runtime());
  advance(1);
  EXPECT_TRUE(heatmapFile(documentId).isEmpty()) << "resetTracking cancelled it";

  advance(2);
  turnTo(3);
  controller.persistProgressNow(runtime());
  EXPECT_DOUBLE_EQ(heatmapFile(documentId)["pageTimings"].toObject()["2"].toDouble(), 3) << "written at once";
  EXPECT_EQ(clock.pendingCount(), 1) << "the debounced save still waits";
}

TEST_F(ProgressTest, AVisitIsLoggedWholeWhenItLastedFiveSeconds) {
  turnTo(1);
  advance(5);
  snapshot();
  advance(5);
  snapshot();
  advance(2);
  turnTo(2);
  advance(3);
  turnTo(3);  // too short a visit to log
  const QStringList lines = logLines();
  ASSERT_EQ(lines.size(), 1);
  const QJsonObject line = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_EQ(line["page"].toInt(), 1);
  EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), 12);
  EXPECT_EQ(line["bookTitle"].toString(), "Field Notes");
  EXPECT_EQ(line["documentId"].toString(), documentId);
}

TEST_F(ProgressTest, FlashcardsAreAskedForAPageReadFiveSecondsInAll) {
  const struct {
    const char* name;
    bool setting;
    QList<double> visits;  // successive stays on page 2, each followed by a move to page 1
    QList<int> expected;
  } cases[] = {
      {"one long visit", true, {6}, {1}},
      {"two short visits add up", true, {3, 3}, {1}},
      {"too little", true, {4.9}, {}},
      {"setting off", false, {6}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress.reset();
    extractedPages.clear();
    autoFlashcards = c.setting;
    turnTo(1);
    for (double seconds : c.visits) {
      turnTo(2);
      advance(seconds);
      turnTo(1);
    }
    settle();
    EXPECT_EQ(extractedPages, c.expected);
  }
}

TEST_F(ProgressTest, ADocumentWithoutPagesIsNotTracked) {
  driver = std::make_shared<PagedDriver>(0, QString());
  progress.setComments({Comment{QUuid::createUuid(), 1, "of another document", clock.wallNow()}});
  controller.resetTracking(runtime());
  EXPECT_FALSE(progress.trackedPage);
  EXPECT_TRUE(progress.comments().isEmpty()) << "never saved under this document's id";
  advance(6);
  turnTo(2);
  EXPECT_FALSE(progress.trackedPage);
  EXPECT_TRUE(progress.pageRevisits().isEmpty());
  EXPECT_TRUE(progress.pageTimings().isEmpty());
}

TEST_F(ProgressTest, RestoresApplyOnlyToTheCurrentDocumentAndReplaceValues) {
  HeatmapStore::save(documentId, {{3, 40}, {5, 2.5}}, {{3, 2}}, clock.wallNow());
  progress.setPageTimings({{3, 1}, {4, 9}});

  documentId = QString(64, u'b');  // the reader moved on before the load came back
  QCoro::waitFor(controller.restoreHeatmap(QString(64, u'a'), &progress, [this] { return documentId; }));
  EXPECT_EQ(progress.pageTimings(), (QHash<int, double>{{3, 1}, {4, 9}}));

  documentId = QString(64, u'a');
  QCoro::waitFor(controller.restoreHeatmap(documentId, &progress, [this] { return documentId; }));
  EXPECT_EQ(progress.pageTimings(), (QHash<int, double>{{3, 40}, {4, 9}, {5, 2.5}}));
  EXPECT_EQ(progress.pageRevisits(), (QHash<int, int>{{3, 2}}));
  EXPECT_EQ(progress.pagesVisited, (QSet<int>{3, 5}));
}

TEST_F(ProgressTest, HydrateRunsOnlyWhenBothMapsAreEmpty) {
  HeatmapStore::save(documentId, {{2, 30}}, {{2, 1}}, clock.wallNow());
  progress.setPageRevisits({{7, 1}});
  controller.hydrateHeatmapIfNeeded(documentId, runtime());
  drain(controller);
  EXPECT_TRUE(progress.pageTimings().isEmpty());

  progress.setPageRevisits({});
  controller.hydrateHeatmapIfNeeded(documentId, runtime());
  drain(controller);
  EXPECT_EQ(progress.pageTimings(), (QHash<int, double>{{2, 30}}));
}

TEST_F(ProgressTest, ArchivedThreadsNewestFirst) {
  Database database(QDir(TestEnvironment::dataHome()).filePath("threads.sqlite"), {}, clock);
  const QDateTime start = clock.wallNow();
  const auto thread = [&](const QString& id, const QString& doc, int minutes) {
    return PassageThread{id, doc, 0, "quote " + id, start.addSecs(minutes * 60), std::nullopt};
  };
  for (const PassageThread& row : {thread("old", documentId, 1), thread("new", documentId, 3),
                                   thread("active", documentId, 2), thread("other", "elsewhere", 4)}) {
    ASSERT_TRUE(database.insertPassageThread(row));
  }
  for (const char* id : {"old", "new", "other"}) ASSERT_TRUE(database.archivePassageThread(id, start.addSecs(600)));

  QStringList ids;
  for (const PassageThread& row : ProgressController::archivedThreads(documentId, database)) ids << row.id;
  EXPECT_EQ(ids, (QStringList{"new", "old"}));
  EXPECT_TRUE(ProgressController::archivedThreads(std::nullopt, database).isEmpty());
}

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

class ReadingProgressInAppTest : public ManualClockTest {
 protected:
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    if (state) drain();
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  QString writePdf(const QString& name, int pages) {
    PdfFixtureWriter writer;
    for (int i = 0; i < pages; ++i) writer.pages.append(PdfFixtureWriter::Page{});
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    return path;
  }
  // Shows the open document in a PDF view at its saved page, as the window does.
  void showInViewer() {
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
    if (const auto& restore = state->documents->pendingViewportRestore()) {
      DocumentViewportController::shared().goToPage(restore->page - 1);
      state->documents->setPendingViewportRestore(std::nullopt);
    }
  }
  // The reader scrolls to a page; the viewer reports it as the window's status bar does.
  void readPage(int page) {
    DocumentViewportController::shared().goToPage(page - 1);
    state->refreshViewportStatus();
  }
  // Loads and saves run to their end and their results are applied.
  void drain() {
    for (int round = 0; round < 3; ++round) {
      HeatmapStore::shared().executor().waitForDone();
      state->progressController->waitForCommentFiles();
      QCoreApplication::processEvents();
    }
  }
  QJsonObject savedTimings() {
    HeatmapStore::shared().executor().waitForDone();
    QFile file(HeatmapStore::snapshotPath(state->documents->currentDocumentId()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object()["pageTimings"].toObject();
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

TEST_F(ReadingProgressInAppTest, ReadingIsCreditedSavedRestoredAndWrittenAtQuit) {
  const QString path = writePdf("Twelve.pdf", 12);
  state = std::make_unique<AppState>(clock);
  state->openTarget(path);
  ASSERT_TRUE(state->documents->driver());
  showInViewer();
  readPage(3);
  ASSERT_EQ(state->ui->viewportPageText().contains("3"), true) << state->ui->viewportPageText().toStdString();
  ASSERT_EQ(state->progress->trackedPage, 3);
  advance(7);
  readPage(4);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(3), 7) << "snapshots in between split, never lose, it";
  advance(0.35);
  EXPECT_DOUBLE_EQ(savedTimings()["3"].toDouble(), 7);

  drain();
  state.reset();
  state = std::make_unique<AppState>(clock);
  state->openTarget(path);
  drain();
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(3), 7) << "restored on reopening";

  showInViewer();
  readPage(6);
  advance(4);
  state->handleWillTerminate();
  EXPECT_DOUBLE_EQ(savedTimings()["6"].toDouble(), 4) << "credited and written without waiting";
}

TEST_F(ReadingProgressInAppTest, PageTimeStandsStillWhileAModalOrAnOverlayCoversThePage) {
  const QString path = writePdf("Covered.pdf", 6);
  state = std::make_unique<AppState>(clock);
  state->openTarget(path);
  ASSERT_TRUE(state->documents->driver());
  showInViewer();
  readPage(2);
  advance(3);
  state->ui->setActiveModal(ActiveModal::settings);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(2), 3) << "the time before the modal came is kept";
  advance(30);  // six timer snapshots under the modal
  state->ui->setActiveModal(std::nullopt);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(2), 3);
  advance(4);
  state->snapshotCurrentPageTime();
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(2), 7) << "reading again once it left";

  state->quiz->setLiveOverlayVisible(true);
  advance(20);
  readPage(3);  // a page change under the overlay credits nothing either
  state->quiz->setLiveOverlayVisible(false);
  advance(2);
  readPage(4);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(2), 7);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(3), 2);

  state->liveMode->setExpanded(true);  // the expanded live panel lies over the whole page
  advance(9);
  state->snapshotCurrentPageTime();
  state->liveMode->setExpanded(false);
  advance(1);
  state->snapshotCurrentPageTime();
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(4), 1);

  state->ui->setActiveModal(ActiveModal::autoScroll);  // its bar leaves the page in view
  advance(5);
  state->snapshotCurrentPageTime();
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(4), 6);
}

TEST_F(ReadingProgressInAppTest, CommentsFollowTheShownTab) {
  const QString first = writePdf("First.pdf", 2);
  const QString second = writePdf("Second.pdf", 2);
  state = std::make_unique<AppState>(clock);
  state->openTarget(first);
  drain();
  const QUuid firstTab = state->documents->tabs().first().id;
  state->addComment("on the first");
  drain();

  state->openTarget(second);
  drain();
  EXPECT_TRUE(state->progress->comments().isEmpty());

  state->documentController->switchToTab(firstTab, state->documentRuntime());
  drain();
  ASSERT_EQ(state->progress->comments().size(), 1);
  EXPECT_EQ(state->progress->comments()[0].text, "on the first");
}

// The assistant's reading checkpoints and the reports its tools answer, over the same reading.
class AgentReadingInAppTest : public ReadingProgressInAppTest {
 protected:
  void SetUp() override {
    ReadingProgressInAppTest::SetUp();
    state = std::make_unique<AppState>(clock);
  }
  void openPdf(const QString& name, int pages) {
    state->openTarget(writePdf(name, pages));
    drain();
    showInViewer();
    state->refreshViewportStatus();
  }
  void readPages(int first, int last) {
    for (int page = first; page <= last; ++page) readPage(page);
  }
  static QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
  static QList<int> pageList(const QJsonValue& value) {
    QList<int> pages;
    for (const QJsonValue& page : value.toArray()) pages << page.toInt();
    return pages;
  }
  static QList<int> pages(int first, int last) {
    QList<int> list;
    for (int page = first; page <= last; ++page) list << page;
    return list;
  }
};

TEST_F(AgentReadingInAppTest, WithoutADocumentTheReportsSayUntitledAndNoPages) {
  const QJsonObject progress = json(state->agentReadingProgressJSON());
  EXPECT_EQ(progress["documentTitle"].toString(), "Untitled");
  EXPECT_EQ(progress["currentPage"].toInt(-1), 0);
  EXPECT_EQ(progress["totalPages"].toInt(-1), 0);
  EXPECT_EQ(progress["percentComplete"].toDouble(-1), 0);

  const QJsonObject since = json(state->agentPagesSinceLastCallJSON());
  EXPECT_FALSE(since["hasPreviousAgentCall"].toBool(true));
  EXPECT_FALSE(since.contains("previousAgentCallAt"));
  EXPECT_FALSE(since.contains("elapsedSeconds"));
}

TEST_F(AgentReadingInAppTest, EachCallComparesWithTheCheckpointOfTheCallBefore) {
  openPdf("Cells.pdf", 12);
  readPage(3);
  advance(4);
  const QJsonObject progress = json(state->agentReadingProgressJSON());
  EXPECT_EQ(progress["currentPage"].toInt(), 3);
  EXPECT_EQ(progress["totalPages"].toInt(), 12);
  EXPECT_EQ(progress["documentTitle"].toString(), "Cells");
  EXPECT_EQ(progress["sessionReadingSeconds"].toInt(), 4) << "the time on the shown page is credited first";

  state->prepareReadingCheckpointForAgentCall();
  EXPECT_FALSE(state->activeAgentPreviousReadingCheckpoint());
  ASSERT_TRUE(state->lastAgentReadingCheckpoint());
  const QDateTime first = state->lastAgentReadingCheckpoint()->capturedAt;
  EXPECT_FALSE(json(state->agentPagesSinceLastCallJSON())["hasPreviousAgentCall"].toBool(true));

  readPage(5);
  advance(2);
  readPage(6);
  advance(10);
  state->prepareReadingCheckpointForAgentCall();
  ASSERT_TRUE(state->activeAgentPreviousReadingCheckpoint());
  EXPECT_EQ(state->activeAgentPreviousReadingCheckpoint()->capturedAt, first);
  const QString text = state->agentPagesSinceLastCallJSON();
  const QJsonObject since = json(text);
  EXPECT_TRUE(since["hasPreviousAgentCall"].toBool());
  EXPECT_EQ(since["elapsedSeconds"].toInt(), 12);
  EXPECT_EQ(pageList(since["recentPagesSinceLastAgentCall"]), (QList<int>{5, 6}));
  EXPECT_EQ(pageList(since["newlyVisitedPages"]), (QList<int>{5, 6}));
  EXPECT_EQ(pageList(since["pagesSinceLastAgentCall"]), (QList<int>{5, 6}));
  EXPECT_TRUE(text.contains(R"("pagesWithNewReadingTime":[{"page":5,"seconds":2},{"page":6,"seconds":10}])"))
      << text.toStdString();
  EXPECT_EQ(state->activeAgentPreviousReadingCheckpoint()->capturedAt, first)
      << "a report leaves the slots as they are";
}

TEST_F(AgentReadingInAppTest, PagesReadSinceTheBaselineAreListedOnceTheHistoryIsFullAndAcrossTabs) {
  openPdf("Manual.pdf", 70);
  readPages(2, 70);
  ASSERT_EQ(state->progress->recentPageHistory, pages(31, 70));
  state->prepareReadingCheckpointForAgentCall();

  // Sixty page changes over pages visited before: nothing is newly visited and no time passes, so
  // only the history says what was read.
  readPages(11, 70);
  state->prepareReadingCheckpointForAgentCall();
  EXPECT_EQ(pageList(json(state->agentPagesSinceLastCallJSON())["pagesSinceLastAgentCall"]), pages(31, 70));

  readPages(1, 5);
  const QUuid manual = state->documents->activeTabId().value();
  openPdf("Other.pdf", 4);
  readPages(2, 4);
  state->documentController->switchToTab(manual, state->documentRuntime());
  drain();
  showInViewer();
  state->refreshViewportStatus();
  readPage(9);
  state->prepareReadingCheckpointForAgentCall();
  const QJsonObject since = json(state->agentPagesSinceLastCallJSON());
  EXPECT_FALSE(since["documentChanged"].toBool(true)) << "both checkpoints were taken on the manual";
  EXPECT_EQ(pageList(since["recentPagesSinceLastAgentCall"]), (QList<int>{1, 2, 3, 4, 5, 9}));
  EXPECT_EQ(pageList(since["pagesSinceLastAgentCall"]), (QList<int>{1, 2, 3, 4, 5, 9}));
}

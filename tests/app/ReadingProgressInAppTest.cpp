#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
  // Shows the open document in a PDF view, as the window does.
  void showInViewer() {
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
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

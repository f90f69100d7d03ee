#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootWindowEventsSetup.h"
#include "documents/ReadingPosition.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class WindowEventsInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock);
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    HeatmapStore::shared().executor().waitForDone();
    state.reset();
    ManualClockTest::TearDown();
  }
  QString writePdf(const QString& name, int pages) {
    PdfFixtureWriter writer;
    for (int i = 0; i < pages; ++i) writer.pages.append(PdfFixtureWriter::Page{});
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    return path;
  }
  QStringList tabSources() const {
    QStringList sources;
    for (const DocumentTabState& tab : state->documents->tabs()) sources << tab.source;
    return sources;
  }

  std::unique_ptr<AppState> state;
};

TEST_F(WindowEventsInAppTest, DroppedFilesOpenInTabsInTheirOrder) {
  const QString first = writePdf("First.pdf", 2);
  const QString second = writePdf("Second.pdf", 3);
  SelectionActionPopoverManager popover;
  QWidget root;
  new RootWindowEvents(&root, rootWindowEventsEnvironment(*state, popover));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
  // As a drag does: entering first, which makes the root view the drop's receiver.
  QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&root, &enter);
  QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&root, &drop);
  QCoreApplication::processEvents();
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(tabSources(), (QStringList{second, first}));
  EXPECT_EQ(state->documents->currentDocumentSource(), first);
}

TEST_F(WindowEventsInAppTest, QuittingSavesTheTabsOnceAtOnceWithTheShownPosition) {
  const QString path = writePdf("Nine.pdf", 9);
  state->openTarget(path);
  ASSERT_TRUE(state->documents->driver());
  PdfView view;
  view.resize(600, 500);
  view.show();
  view.setDocument(*state->documents->driver()->pdfDocument());
  DocumentViewportController::shared().setPdfView(&view);
  DocumentViewportController::shared().goToPage(5);

  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  state->saveWorkspaceTabs(false);
  state->handleWillTerminate();
  EXPECT_EQ(saves.count(), 1) << "saved at once";
  advance(1);
  EXPECT_EQ(saves.count(), 1) << "the pending save was cancelled";

  EXPECT_EQ(state->documents->activeTab()->viewportPage, 6);
  const std::optional<ReadingPosition> saved = ReadingPosition::load(state->database(), path, 9);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->page, 6);
}

TEST_F(WindowEventsInAppTest, SelectionActionsReachTheApplicationState) {
  SelectionActionPopoverManager popover;
  const RootWindowEventsEnvironment environment = rootWindowEventsEnvironment(*state, popover);
  EXPECT_EQ(environment.currentDocumentId(), std::nullopt) << "no document open";
  environment.selectionActions.narrate("word", "word and the rest of the page", 3);
  EXPECT_EQ(state->statusStore->current(), "Generating narration from selected word onward");
  environment.selectionActions.narrate("A whole sentence.", "A whole sentence. And the rest.", 3);
  EXPECT_EQ(state->statusStore->current(), "Voice selection started") << "a passage is spoken, not read on from";
  environment.selectionActions.speedRead("  two words\n", 3);
  EXPECT_EQ(state->statusStore->current(), "Speed reading from selection on p.3");
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::speedReader);
  EXPECT_EQ(state->speedReader->sourceText(), "two words");
  EXPECT_TRUE(state->speedReader->continuousEnabled());
  EXPECT_EQ(environment.threads(), &state->database());

  const QString path = writePdf("Two.pdf", 2);
  state->openTarget(path);
  EXPECT_EQ(environment.currentDocumentId(), state->documents->currentDocumentId());
}

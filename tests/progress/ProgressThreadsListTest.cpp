#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/views/ProgressHeatmapView.h"
#include "progress/views/ProgressThreadsSection.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ProgressThreadsListTests {

// The threads mode in a host, over the application's stores and a five-page PDF in a PDF view;
// threads and comments are written through the thread controller and the database.
class ProgressThreadsListTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    PdfFixtureWriter writer;
    for (int page = 1; page <= 5; ++page) {
      writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
    }
    const QString path = folder.filePath("book.pdf");
    writer.write(path);
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    pdfView = std::make_unique<PdfView>();
    pdfView->setDocument(*state->documents->driver()->pdfDocument());
    pdfView->resize(600, 800);
    DocumentViewportController::shared().setPdfView(pdfView.get());

    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    view = new ProgressHeatmapView(*state, ProgressHeatmapView::Mode::threads, host.get());
    layout->addWidget(view);
    layout->addStretch();
    host->resize(320, 900);
    host->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    host.reset();
    pdfView.reset();
    state.reset();
    // The heatmap written as the document closed lands before the test's folders go.
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  ProgressThreadsSection& list() const { return *view->threads(); }
  PassageThreadController& controller() const { return *state->passageThreadController; }
  PassageThreadStore& store() const { return *state->passageThreads; }

  PassageThread thread(int pageIndex, const QString& quote, const QStringList& comments = {}) {
    advance(60);
    const std::optional<PassageThread> made =
        controller().createThread(state->documents->currentDocumentId(), pageIndex, quote, store());
    EXPECT_TRUE(made);
    for (const QString& text : comments) {
      EXPECT_TRUE(controller().appendComment(controller().makeComment(made->id, "user", text), store()));
    }
    return made.value_or(PassageThread{});
  }
  QStringList quotes() const {
    QStringList shown;
    for (const ProgressThreadCard* card : list().cards()) shown << card->quote()->text();
    return shown;
  }
  void search(const QString& query) {
    store().setSearchQuery(query);
    QCoreApplication::processEvents();
  }
  bool clearShown() const { return !list().clearButton()->isHidden(); }

  QTemporaryDir folder;
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> pdfView;
  std::unique_ptr<QWidget> host;
  ProgressHeatmapView* view = nullptr;
};

TEST_F(ProgressThreadsListTest, TheEmptyListSaysWhyAndTheSwitchNamesTheOtherList) {
  EXPECT_TRUE(list().cards().isEmpty());
  EXPECT_EQ(list().emptyText()->text(), "No threads yet. Select text or use :comment to start one.");
  EXPECT_FALSE(list().emptyText()->isHidden());
  EXPECT_EQ(list().archiveSwitch()->text(), "Show Archived");
  EXPECT_FALSE(clearShown());

  QTest::mouseClick(list().archiveSwitch(), Qt::LeftButton);
  EXPECT_TRUE(list().showArchivedThreads());
  EXPECT_EQ(list().archiveSwitch()->text(), "Show Active");
  EXPECT_EQ(list().emptyText()->text(), "No archived threads.");

  search("  zebra ");
  EXPECT_EQ(list().emptyText()->text(), "No comments match “zebra”.");
}

TEST_F(ProgressThreadsListTest, CardsListTheActiveThreadsNewestFirst) {
  const QString ninety(90, QLatin1Char('q'));
  thread(0, ninety, {"a note"});
  thread(3, ninety + "r");
  ASSERT_EQ(list().cards().size(), 2);
  const ProgressThreadCard* newest = list().cards()[0];
  EXPECT_EQ(newest->pageBadge()->text(), "p.4");
  EXPECT_EQ(newest->commentCount()->text(), "0 comments");
  EXPECT_EQ(newest->quote()->text(), ninety + "…");
  const ProgressThreadCard* oldest = list().cards()[1];
  EXPECT_EQ(oldest->pageBadge()->text(), "p.1");
  EXPECT_EQ(oldest->commentCount()->text(), "1 comment");
  EXPECT_EQ(oldest->quote()->text(), ninety);
  EXPECT_FALSE(oldest->date()->text().isEmpty());
  EXPECT_TRUE(list().emptyText()->isHidden());

  thread(1, "brand new");
  EXPECT_EQ(quotes().value(0), "brand new") << "a new thread is first";
}

TEST_F(ProgressThreadsListTest, SearchingFindsArchivedThreadsByTheirComments) {
  const PassageThread kept = thread(1, "an active passage", {"nothing special"});
  const PassageThread archived = thread(2, "an old passage", {"the Résumé discussion"});
  ASSERT_TRUE(controller().archiveThread(archived.id, store()));
  EXPECT_EQ(quotes(), QStringList{"an active passage"});

  // Spaces only: the unfiltered list, with the clear button.
  search("   ");
  EXPECT_EQ(quotes(), QStringList{"an active passage"});
  EXPECT_TRUE(clearShown());

  search("resume");
  ASSERT_EQ(quotes(), QStringList{"an old passage"}) << "the switch is off, yet the archived thread is found";
  const ProgressThreadCard* card = list().cards()[0];
  EXPECT_FALSE(card->expandButton()) << "an archived thread cannot be expanded";
  QTest::mouseClick(card->openButton(), Qt::LeftButton);
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 3);
  EXPECT_FALSE(store().selectedThreadId()) << "an archived thread has no card in the margin";
  EXPECT_EQ(state->ui->expandedPassageThreadId(), archived.id) << "it opens to be read";
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::passageThread);
  state->ui->collapsePassageThread();

  search("passage");
  EXPECT_EQ(quotes(), (QStringList{"an active passage", "an old passage"})) << "active first, then archived";
  EXPECT_EQ(list().cards().size(), 2);

  QTest::mouseClick(list().clearButton(), Qt::LeftButton);
  EXPECT_EQ(store().searchQuery(), "");
  EXPECT_FALSE(clearShown());
  EXPECT_EQ(quotes(), QStringList{"an active passage"});

  // Typing in the field is the store's search text.
  QTest::keyClicks(list().searchField(), "speci");
  EXPECT_EQ(store().searchQuery(), "speci");
  EXPECT_EQ(quotes(), QStringList{"an active passage"});
  EXPECT_EQ(list().cards()[0]->thread().id, kept.id);
}

TEST_F(ProgressThreadsListTest, AnActiveCardOpensItsThreadOrExpandsIt) {
  const PassageThread target = thread(4, "the last page's passage");
  ASSERT_EQ(list().cards().size(), 1);
  const ProgressThreadCard* card = list().cards()[0];
  ASSERT_TRUE(card->expandButton());
  EXPECT_EQ(card->expandButton()->toolTip(), "Open expanded thread");
  EXPECT_EQ(card->expandButton()->accessibleName(), "Expand passage thread");

  QTest::mouseClick(card->openButton(), Qt::LeftButton);
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 5);
  EXPECT_EQ(store().selectedThreadId(), target.id);
  EXPECT_FALSE(store().pendingComposerActivation());
  ASSERT_EQ(list().cards().size(), 1);
  EXPECT_EQ(list().cards()[0], card) << "opening changes nothing the card shows";

  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  EXPECT_EQ(state->ui->expandedPassageThreadId(), target.id);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::passageThread);
}

}  // namespace ProgressThreadsListTests

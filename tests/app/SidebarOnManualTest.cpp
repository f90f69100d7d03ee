#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/SearchResultsPanel.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/OutlineRows.h"
#include "viewer/views/OutlineView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The outline and the search results over the Octave manual (skipped without octave-doc).
class SidebarOnManualTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    view = std::make_unique<PdfView>();
    view->resize(800, 700);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
    ASSERT_TRUE(waitUntil([this] { return !state->documents->searchIndexing(); }));
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }

  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

TEST_F(SidebarOnManualTest, TheOutlineListsTheBookmarksAndMarksTheSectionOfThePageJumpedTo) {
  // The store's copy of the bookmarks, whose ids the outline's rows carry.
  const QList<Section> bookmarks = state->documents->documentSections();
  ASSERT_GT(bookmarks.size(), 100);
  const QList<Section> ownOutline = state->documents->driver()->outlineSections();
  ASSERT_EQ(ownOutline.size(), bookmarks.size());
  for (qsizetype i = 0; i < bookmarks.size(); ++i) EXPECT_TRUE(bookmarks[i].sameEntry(ownOutline[i])) << i;
  OutlineView outline(*state->documents, *state->ui, [this](const Section& section) { state->goToSection(section); });
  outline.resize(300, 700);
  outline.show();
  ASSERT_EQ(outline.model().rowCount(), std::min<int>(int(bookmarks.size()), OutlineRows::pageSize));
  EXPECT_EQ(outline.model().section(0).title, bookmarks[0].title);

  // A chapter well into the manual.
  int row = 0;
  while (row < outline.model().rowCount() && outline.model().section(row).pageIndex < 100) ++row;
  ASSERT_LT(row, outline.model().rowCount());
  const Section chosen = outline.model().section(row);
  outline.select(row);
  EXPECT_EQ(shownPage(), chosen.pageIndex + 1);
  ASSERT_TRUE(outline.model().activeSectionId());
  // The marked section starts on that page (a deeper one starting there too would win).
  const auto active = std::find_if(bookmarks.begin(), bookmarks.end(), [&](const Section& section) {
    return section.id == *outline.model().activeSectionId();
  });
  ASSERT_NE(active, bookmarks.end());
  EXPECT_EQ(active->pageIndex, chosen.pageIndex);
  EXPECT_GE(active->level, chosen.level);
}

TEST_F(SidebarOnManualTest, SearchingListsRankedPagesAndAClickJumpsAndHighlights) {
  state->ui->setFindQuery(QStringLiteral("eigenvalue"));
  SearchResultsPanel panel(*state->documents, *state->ui,
                           [this](const DocumentSearchResult& result) { state->openSearchResult(result); });
  panel.resize(300, 700);
  panel.show();
  ASSERT_TRUE(waitUntil([&] { return panel.state() == SearchResultsPanel::State::results; }));
  ASSERT_GT(panel.model().rowCount(), 3);
  const DocumentSearchResult best = panel.model().results()[0];
  panel.activate(0);
  EXPECT_EQ(state->ui->selectedSearchResultPage(), best.pageIndex);
  EXPECT_EQ(shownPage(), best.pageIndex + 1);
  EXPECT_FALSE(DocumentViewportController::shared().findHighlights().isEmpty());
  EXPECT_TRUE(state->ui->findResultText().startsWith("1/")) << state->ui->findResultText().toStdString();
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("Search result: page %1").arg(best.pageIndex + 1));
}
}  // namespace

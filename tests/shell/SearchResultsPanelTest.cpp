#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "retrieval/DocumentSearchIndex.h"
#include "shell/views/SearchResultsPanel.h"

#include <QCoreApplication>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using State = SearchResultsPanel::State;

DocumentSearchResult hit(int pageIndex, std::optional<QString> heading = std::nullopt, QString term = "term") {
  DocumentSearchResult result;
  result.pageIndex = pageIndex;
  result.heading = std::move(heading);
  result.snippet = QStringLiteral("A snippet from page %1.").arg(pageIndex + 1);
  result.highlightTerm = std::move(term);
  return result;
}

class SearchResultsPanelTest : public ::testing::Test {
 protected:
  void build() {
    panel = std::make_unique<SearchResultsPanel>(
        documents, ui, [this](const DocumentSearchResult& result) { opened.append(result.pageIndex); });
    panel->resize(300, 500);
    panel->show();
  }
  // The store publishes search hits on a later turn.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // An index of three pages: "gamma" only on the third.
  static DocumentSearchIndex index() {
    return DocumentSearchIndex::build({"alpha beta", "beta only", "gamma rays and alpha"}, {{"Rays", 2}});
  }

  DocumentStore documents;
  UIStore ui;
  QList<int> opened;
  std::unique_ptr<SearchResultsPanel> panel;
};

TEST_F(SearchResultsPanelTest, StatesComeInOrderAndIndexingHidesEarlierHitsUntilTheQueryRunsAgain) {
  ui.setFindQuery("   ");
  build();
  EXPECT_EQ(panel->state(), State::typeToSearch);
  EXPECT_EQ(panel->message(), "Type to search");

  // Earlier hits while the index is still being built: the progress line wins.
  documents.setSearchIndexing(true);
  documents.setSearchIndexedPageCount(2);
  ui.setFindQuery(" gamma ");
  settle();  // that search found nothing in the index so far
  documents.setSearchResults({hit(0), hit(1)});
  EXPECT_EQ(panel->state(), State::indexing);
  EXPECT_EQ(panel->message(), "Indexing page 2…");
  EXPECT_NE(panel->findChild<QWidget*>("indexingSpinner"), nullptr);

  // Indexing ends: the panel searches again and shows the fresh hits.
  documents.setSearchIndex(index());
  documents.setSearchIndexedPageCount(3);
  documents.setSearchIndexing(false);
  settle();
  EXPECT_EQ(panel->state(), State::results);
  ASSERT_EQ(panel->model().rowCount(), 1);
  EXPECT_EQ(panel->model().results()[0].pageIndex, 2);
  EXPECT_EQ(panel->model().results()[0].heading, "Rays");

  ui.setFindQuery("zebra");
  settle();
  EXPECT_EQ(panel->state(), State::noResults);
  EXPECT_EQ(panel->message(), "No ranked page results.");

  // Spaces search with the empty query, which clears the hits.
  ui.setFindQuery("gamma");
  settle();
  ASSERT_EQ(panel->state(), State::results);
  ui.setFindQuery("  ");
  settle();
  EXPECT_EQ(panel->state(), State::typeToSearch);
  EXPECT_TRUE(documents.searchResults().isEmpty());
}

TEST_F(SearchResultsPanelTest, ItSearchesWhenShown) {
  documents.setSearchIndex(index());
  ui.setFindQuery("alpha");
  build();
  settle();
  EXPECT_EQ(panel->state(), State::results);
  EXPECT_EQ(panel->model().rowCount(), 2);
}

TEST_F(SearchResultsPanelTest, BadgesShowThePageTheSectionAndTheTerm) {
  const struct {
    DocumentSearchResult result;
    QStringList badges;
  } cases[] = {
      {hit(0), {"p.1", "“term”"}},
      {hit(11, "Methods"), {"p.12", "SECTION", "“term”"}},
      {hit(4, "Methods", "  "), {"p.5", "SECTION"}},
      {hit(2, std::nullopt, " two words "), {"p.3", "“two words”"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchResultsPanel::badges(c.result), c.badges) << c.badges.join(' ').toStdString();
}

TEST_F(SearchResultsPanelTest, AClickSelectsTheRowUntilAnotherIsClickedAndOpensTheHit) {
  ui.setFindQuery("term");
  build();
  settle();
  documents.setSearchResults({hit(4, "Heading"), hit(9)});
  ASSERT_EQ(panel->state(), State::results);
  // Rows without a heading are shorter than rows with one.
  QListView* list = panel->list();
  EXPECT_LT(list->visualRect(panel->model().index(1)).height(), list->visualRect(panel->model().index(0)).height());

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(panel->model().index(1)).center());
  EXPECT_EQ(ui.selectedSearchResultPage(), 9);
  EXPECT_EQ(opened, QList<int>({9}));
  // The selection stays through a new query and across hits of the same page.
  ui.setFindQuery("other");
  EXPECT_EQ(ui.selectedSearchResultPage(), 9);
  panel->activate(0);
  EXPECT_EQ(ui.selectedSearchResultPage(), 4);
  EXPECT_EQ(opened, QList<int>({9, 4}));
}
}  // namespace

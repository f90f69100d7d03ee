#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "support/Waiting.h"
#include "viewer/OutlineRows.h"
#include "viewer/views/OutlineView.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A document whose own outline is the given sections; it has no text.
class OutlineDriver : public DocumentDriver {
 public:
  explicit OutlineDriver(QList<Section> sections) : sections_(std::move(sections)) {}
  QString title() const override { return QStringLiteral("Outlined"); }
  int pageCount() const override { return 40; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return sections_; }
  QString docType() const override { return QStringLiteral("pdf"); }

 private:
  QList<Section> sections_;
};

QList<Section> numberedSections(int count) {
  QList<Section> sections;
  for (int i = 0; i < count; ++i) sections.append(Section::make(QStringLiteral("Section %1").arg(i + 1), i, 1));
  return sections;
}

QStringList titles(const QList<Section>& sections) {
  QStringList out;
  for (const Section& section : sections) out.append(section.title);
  return out;
}

TEST(OutlineRows, PageLabelsGiveTheNumberAfterTheirFirstPageOrChapterMark) {
  const struct {
    const char* label;
    std::optional<int> page;
  } cases[] = {
      {"p.12/40", 12},         {"c.3/9", 3},
      {"p.--", std::nullopt},  {"", std::nullopt},
      {"12/40", std::nullopt}, {"page 4", std::nullopt},
      {"x c.7 p.9", 7},        {"p.99999999999", std::nullopt},  // not a page any document has
  };
  for (const auto& c : cases) EXPECT_EQ(OutlineRows::currentPageNumber(c.label), c.page) << c.label;
}

TEST(OutlineRows, TheActiveSectionIsTheDeepestOfTheLastToStartOnOrBeforeThePage) {
  // Page indexes are 0-based, pages 1-based: pageIndex 9 is page 10.
  const struct {
    const char* name;
    QList<Section> sections;
    std::optional<int> page;
    std::optional<int> active;  // index into sections
  } cases[] = {
      {"pages 10 and 12", {Section::make("A", 9, 1), Section::make("B", 11, 2)}, 12, 1},
      {"two on page 12", {Section::make("A", 9, 1), Section::make("B", 11, 2), Section::make("C", 11, 2)}, 12, 1},
      {"deeper wins on a page", {Section::make("A", 11, 1), Section::make("B", 11, 2)}, 12, 1},
      {"later page wins over depth", {Section::make("A", 10, 3), Section::make("B", 11, 1)}, 12, 1},
      {"first section after the page", {Section::make("A", 12, 1)}, 12, std::nullopt},
      {"no page", {Section::make("A", 0, 1)}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutlineRows rows(c.sections);
    const std::optional<QUuid> expected = c.active ? std::optional(c.sections[*c.active].id) : std::nullopt;
    EXPECT_EQ(rows.activeSectionId(c.page), expected);
  }
}

TEST(OutlineRows, TheFilterIgnoresCaseAndBlankQueriesShowEverything) {
  const OutlineRows rows({Section::make("INTRODUCTION", 0, 1), Section::make("Methods", 1, 1),
                          Section::make("An introductory note", 2, 2), Section::make("Über Straße", 3, 1)});
  EXPECT_EQ(titles(rows.filtered("   ")).size(), 4);
  EXPECT_EQ(titles(rows.filtered(" intro ")), QStringList({"INTRODUCTION", "An introductory note"}));
  EXPECT_EQ(titles(rows.filtered("über")), QStringList({"Über Straße"}));
  EXPECT_TRUE(rows.filtered("zebra").isEmpty());
}

TEST(OutlineRows, ChevronsMarkRowsFollowedByADeeperShownRow) {
  const auto chevrons = [](const QList<OutlineRow>& rows) {
    QList<bool> out;
    for (const OutlineRow& row : rows) out.append(row.hasChildren);
    return out;
  };
  const QList<Section> sections{Section::make("One", 0, 1), Section::make("Two", 1, 2), Section::make("Three", 2, 2),
                                Section::make("Four", 3, 1)};
  EXPECT_EQ(chevrons(OutlineRows::displayed(sections, 250)), QList<bool>({true, false, false, false}));
  // Under a filter only the shown rows count: a level-1 row then a level-3 row.
  const OutlineRows filtered(
      {Section::make("Alpha", 0, 1), Section::make("Beta", 1, 2), Section::make("Alpha detail", 2, 3)});
  EXPECT_EQ(chevrons(OutlineRows::displayed(filtered.filtered("alpha"), 250)), QList<bool>({true, false}));
  // The last shown row has none, even when a deeper one lies beyond the limit.
  EXPECT_EQ(chevrons(OutlineRows::displayed(sections, 1)), QList<bool>({false}));
}

class OutlineViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    view.reset();
    documents.setDriver(nullptr);
  }
  // Shows a document with these sections and lets its background reading end.
  void open(const QList<Section>& sections) {
    documents.setDriver(std::make_shared<OutlineDriver>(sections));
    ASSERT_TRUE(waitUntil([this] { return !documents.searchIndexing(); }));
  }
  void build() {
    view = std::make_unique<OutlineView>(documents, ui,
                                         [this](const Section& section) { jumps.append(section.pageIndex + 1); });
    view->resize(300, 600);
    view->show();
  }
  int shownRows() const { return view->model().rowCount(); }
  // Scrolls the list to its end and lets the list ask for more rows.
  void scrollToEnd() {
    view->list()->scrollToBottom();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  DocumentStore documents;
  UIStore ui;
  QList<int> jumps;
  std::unique_ptr<OutlineView> view;
};

TEST_F(OutlineViewTest, EmptyTextsTellNoOutlineFromNoMatch) {
  build();
  EXPECT_EQ(view->emptyText(), "No outline was found in this document.");
  view->filterField()->setText("anything");
  EXPECT_EQ(view->emptyText(), "No outline was found in this document.") << "whatever the filter";
  view.reset();

  open({Section::make("Preface", 0, 1), Section::make("Results", 4, 1)});
  build();
  EXPECT_EQ(view->emptyText(), "");
  EXPECT_EQ(shownRows(), 2);
  view->filterField()->setText("zebra");
  EXPECT_EQ(view->emptyText(), "No sections match your filter.");
  view->filterField()->setText("   ");
  EXPECT_EQ(shownRows(), 2);
  view->filterField()->setText("RESULT");
  ASSERT_EQ(shownRows(), 1);
  EXPECT_EQ(view->model().section(0).title, "Results");
}

TEST_F(OutlineViewTest, LongOutlinesGrowByTwoHundredFiftyRowsAsTheLastOneAppears) {
  open(numberedSections(600));
  build();
  EXPECT_EQ(shownRows(), 250);
  scrollToEnd();
  EXPECT_EQ(shownRows(), 500);
  scrollToEnd();
  EXPECT_EQ(shownRows(), 600);
  scrollToEnd();
  EXPECT_EQ(shownRows(), 600);
  EXPECT_FALSE(view->model().canFetchMore({}));
  // A new filter starts from the first rows again.
  view->filterField()->setText("Section");
  EXPECT_EQ(shownRows(), 250);
}

TEST_F(OutlineViewTest, TheActiveRowFollowsThePageLabelEvenWhenTheFilterHidesIt) {
  open({Section::make("Part one", 9, 1), Section::make("Chapter two", 11, 2)});
  const QUuid chapter = documents.documentSections()[1].id;
  ui.setViewportPageText("p.12/40");
  build();
  EXPECT_EQ(view->model().activeSectionId(), chapter);
  const auto activeRows = [this] {
    int count = 0;
    for (int row = 0; row < shownRows(); ++row) {
      count += view->model().data(view->model().index(row), OutlineListModel::activeRole).toBool();
    }
    return count;
  };
  EXPECT_EQ(activeRows(), 1);

  ui.setViewportPageText("c.10/40");
  EXPECT_EQ(view->model().activeSectionId(), documents.documentSections()[0].id) << "a web label reads the same";
  ui.setViewportPageText("p.--");
  EXPECT_EQ(view->model().activeSectionId(), std::nullopt);
  EXPECT_EQ(activeRows(), 0);

  ui.setViewportPageText("p.12/40");
  view->filterField()->setText("part");
  EXPECT_EQ(view->model().activeSectionId(), chapter) << "worked out over the whole outline";
  EXPECT_EQ(activeRows(), 0) << "but no shown row is it";
}

TEST_F(OutlineViewTest, AClickGoesToTheSectionsPageAndTitlesAreShownTrimmed) {
  open({Section::make("  Cover \n", 0, 1), Section::make("Body", 6, 2)});
  build();
  EXPECT_EQ(view->model().data(view->model().index(0), Qt::DisplayRole).toString(), "Cover");
  view->select(0);
  view->select(1);
  EXPECT_EQ(jumps, QList<int>({1, 7}));
  // A real click on the second row.
  const QRect rect = view->list()->visualRect(view->model().index(1));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(jumps.last(), 7);
}

TEST_F(OutlineViewTest, TheCopyOfTheOutlineIsTakenOnlyWhenItsCountChangesOrIndexingEnds) {
  open({Section::make("One", 0, 1), Section::make("Two", 1, 1)});
  build();
  ASSERT_EQ(shownRows(), 2);
  // Same count while indexing: the list keeps what it had.
  documents.setSearchIndexing(true);
  documents.setDocumentSections({Section::make("Uno", 0, 1), Section::make("Dos", 1, 1)});
  EXPECT_EQ(view->model().section(0).title, "One");
  documents.setSearchIndexing(false);
  EXPECT_EQ(view->model().section(0).title, "Uno") << "taken again when indexing ends";
  documents.setDocumentSections({Section::make("Solo", 0, 1)});
  ASSERT_EQ(shownRows(), 1) << "taken again when the count changes";
  EXPECT_EQ(view->model().section(0).title, "Solo");
  documents.setDriver(nullptr);
  EXPECT_EQ(view->emptyText(), "No outline was found in this document.");
}
}  // namespace

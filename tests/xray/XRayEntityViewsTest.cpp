/*
 * These tests put hand-made entries into the fixture's store, build a docked or expanded panel
 * over it, and check both sides after each step. Input goes in through the widgets, as key presses
 * and clicks, or straight into the store, and the result is read from the store's query and active
 * entry and from the text, content kind and geometry of the panel. Child widgets are found by
 * object name, so renaming one in the views breaks the lookups here.
 */
#include "XRayPanelFixture.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "xray/views/XRayScrollAreas.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// Two people, a place and an organization, so that the unfiltered list has three sections. Tests
// count rows on this: header, Anna, Andrew, header, Paris, header, Unesco.
QList<XRayEntry> xrayEntityCast() {
  return {xrayTestEntry("Anna", XRayEntityType::person), xrayTestEntry("Andrew", XRayEntityType::person),
          xrayTestEntry("Paris", XRayEntityType::place), xrayTestEntry("Unesco", XRayEntityType::organization)};
}

// Gives null both when the panel has no content view and when no button bears the name. Callers
// pass the result straight to a click, so the right content must be showing first.
QAbstractButton* xrayEntityButton(const XRayPanelView& panel, const char* name) {
  return panel.contentView() ? panel.contentView()->findChild<QAbstractButton*>(name) : nullptr;
}
}  // namespace

TEST_F(XRayPanelTest, TypingNarrowsTheSectionsAtOnceAndClearingRestoresThem) {
  store.applyCachedIndex(xrayEntityCast(), 9);
  auto docked = makePanel(false);
  QLineEdit* field = docked->searchLineEdit();
  EXPECT_EQ(field->placeholderText(), "Search characters, places…");
  QTest::keyClicks(field, "an");
  EXPECT_EQ(store.filterQuery(), "an");
  EXPECT_EQ(rowTexts(*docked), (QStringList{"header PEOPLE 2", "entity Anna", "entity Andrew"}));
  QTest::keyClick(field, Qt::Key_Space);
  // The trailing space stays in the stored query, so the field and the store hold the same text
  // while someone is between two words.
  EXPECT_EQ(store.filterQuery(), "an ") << "the text as typed";
  QTest::keyClick(field, Qt::Key_D);
  EXPECT_EQ(rowTexts(*docked), QStringList{"No results for \"an d\""});
  // "an d" is four characters, so four backspaces empty the field.
  for (int i = 0; i < 4; ++i) QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(store.filterQuery(), "");
  // Three section headers and four entities.
  EXPECT_EQ(rowTexts(*docked).size(), 7);

  // This time the query comes from the store and not from typing, which tests the other direction
  // of the link.
  store.close();
  store.show(QStringLiteral("par"));
  EXPECT_EQ(field->text(), "par") << "the field follows the store";
}

TEST_F(XRayPanelTest, AnEntityRowSaysItsFirstPageAndItsMentions) {
  const struct {
    int frequency;
    const char* line;
  } cases[] = {{5, "p.12 · 5 mentions"}, {1, "p.12 · 1 mention"}, {0, "p.12 · 0 mentions"}};
  for (const auto& c : cases) {
    // The entry is a place in spite of its name, and the symbol follows the type. Only a count of
    // exactly 1 takes the singular, so 0 reads "mentions".
    const XRayPanelView::EntityRowLabel label =
        XRayPanelView::entityRowLabel(xrayTestEntry("Anna", XRayEntityType::place, 12, {12}, c.frequency));
    EXPECT_EQ(label.line, c.line);
    EXPECT_EQ(label.name, "Anna");
    EXPECT_EQ(label.symbol, "mappin.fill");
  }
  EXPECT_EQ(XRayPanelView::sectionHeader("People", 3), (std::pair<QString, QString>{"PEOPLE", "3"}));
}

TEST_F(XRayPanelTest, TheEntityDetailShowsTheFirstPassageAndEveryPageOfTwoOrMore) {
  // Ada has a single page and no passage, Bo has eleven pages. Together they cover the detail
  // without and with its list of pages.
  store.applyCachedIndex({xrayTestEntry("Ada", XRayEntityType::organization, 7, {7}, 1, ""),
                          xrayTestEntry("Bo", XRayEntityType::person, 2, {2, 3, 5, 7, 9, 11, 13, 17, 19, 23, 29}, 11)},
                         30);
  auto docked = makePanel(false);
  store.setActiveEntry(store.entries().front());
  ASSERT_EQ(docked->content(), XRayPanelView::Content::entityDetail);
  QWidget* detail = docked->contentView();
  EXPECT_EQ(detail->findChild<QLabel*>("entityType")->text(), "Organization");
  EXPECT_EQ(detail->findChild<QLabel*>("firstAppearsCaption")->text(), "FIRST APPEARS");
  EXPECT_EQ(detail->findChild<ClampedTextLabel*>("passage")->text(), "“”") << "an empty passage: the marks alone";
  EXPECT_FALSE(detail->findChild<QWidget*>("occurrencePages")) << "one page: no APPEARS ON";
  EXPECT_EQ(detail->findChild<QLabel*>("jumpTitle")->text(), "Jump to page 7");

  store.setActiveEntry(store.entries().back());
  // The checks below compare chip positions, which mean nothing until the new detail has been laid
  // out.
  layOut(*docked);
  // Fetched again after the change of entry, since the pointer taken for Ada need not be the view
  // that shows Bo.
  detail = docked->contentView();
  EXPECT_EQ(detail->findChild<QLabel*>("entityType")->text(), "Person");
  EXPECT_EQ(detail->findChild<QLabel*>("appearsOnCaption")->text(), "APPEARS ON");
  const QList<QAbstractButton*> chips = detail->findChildren<QAbstractButton*>("pageChip");
  ASSERT_EQ(chips.size(), 11);
  // Chips follow the order of the entry's pages: index 3 of 2, 3, 5, 7 is page 7.
  EXPECT_EQ(chips[3]->findChild<QLabel*>()->text(), "p.7");
  // 272 across the card's body: columns of at least 44 with 6 between, wrapping into rows.
  const int columns = (272 + 6) / (44 + 6);
  // 278 / 50 gives 5 columns, so chip 5 opens the second row and chip 4 still sits in the first.
  EXPECT_EQ(chips[columns]->y(), chips[0]->y() + chips[0]->height() + 6) << "the next row";
  EXPECT_EQ(chips[columns - 1]->y(), chips[0]->y());
  // A lower bound only, because columns may grow beyond 44 to fill the width.
  EXPECT_GE(chips[1]->x() - chips[0]->x(), 44 + 6);
}

TEST_F(XRayPanelTest, JumpsKeepTheEntryAndAllEntitiesKeepsTheQuery) {
  store.applyCachedIndex({xrayTestEntry("Bo", XRayEntityType::person, 7, {7, 9}, 2)}, 30);
  store.setFilterQuery("b");
  store.setActiveEntry(store.entries().front());
  auto docked = makePanel(false);
  QTest::mouseClick(xrayEntityButton(*docked, "jumpToFirstAppearanceButton"), Qt::LeftButton);
  // Both pointers are used across two clicks, which works only as long as a jump leaves the detail
  // view standing.
  const QList<QAbstractButton*> chips = docked->contentView()->findChildren<QAbstractButton*>("pageChip");
  ASSERT_EQ(chips.size(), 2);
  QTest::mouseClick(chips[0], Qt::LeftButton);
  QTest::mouseClick(chips[1], Qt::LeftButton);
  // The button jumps to the first page, 7, and the chips then add 7 and 9. A jump to the same page
  // twice is reported twice.
  EXPECT_EQ(jumps, (std::vector<int>{7, 7, 9}));
  ASSERT_TRUE(store.activeEntry());
  EXPECT_EQ(store.activeEntry()->name, "Bo");

  // Going back drops the active entry but not the filter, so the reader returns to the narrowed
  // list they left.
  QTest::mouseClick(xrayEntityButton(*docked, "allEntitiesButton"), Qt::LeftButton);
  EXPECT_FALSE(store.activeEntry());
  EXPECT_EQ(store.filterQuery(), "b");
  EXPECT_EQ(docked->content(), XRayPanelView::Content::sidebar);
  EXPECT_EQ(docked->searchLineEdit()->text(), "b");
}

TEST_F(XRayPanelTest, SelectingAnEntityClosesTheOpenArtifact) {
  store.applyCachedIndex(xrayEntityCast(), 9);
  store.setActiveArtifact(xrayTestFlow("Open", {xrayTestStep("A", 1)}));
  auto expanded = makePanel(true);
  ASSERT_EQ(expanded->content(), XRayPanelView::Content::artifactDetail);
  XRaySidebarList* list = expanded->sidebarList();
  // Row 4 is Paris, as headers count as rows too. The click goes to the viewport because
  // visualRect gives viewport coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(4, 0)).center());
  ASSERT_TRUE(store.activeEntry());
  EXPECT_EQ(store.activeEntry()->name, "Paris");
  // An entry and an artifact are never both active after a selection, so the panel has one detail
  // to show.
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_EQ(expanded->content(), XRayPanelView::Content::entityDetail);
}

TEST_F(XRayPanelTest, DockedTheEntityDetailScrollsWithinFourHundredTwenty) {
  QString passage;
  // 80 repeats of 33 characters, 2640 in all, to make the content taller than the docked limit.
  for (int i = 0; i < 80; ++i) passage += QStringLiteral("A long first passage that wraps. ");
  store.applyCachedIndex({xrayTestEntry("Cy", XRayEntityType::person, 1, {1, 2}, 2, passage)}, 3);
  store.setActiveEntry(store.entries().front());
  auto docked = makePanel(false);
  auto* scroll = docked->contentView()->findChild<XRayDetailScrollArea*>();
  ASSERT_TRUE(scroll);
  // Shows that the limit really cuts something off. Without it, the height check below could pass
  // for content that just happened to fit.
  EXPECT_GT(scroll->contentHeight(), XRayPanelView::dockedEntityHeight);
  EXPECT_EQ(scroll->height(), XRayPanelView::dockedEntityHeight);
  auto expanded = makePanel(true);
  EXPECT_GT(expanded->contentView()->findChild<XRayDetailScrollArea*>()->height(), XRayPanelView::dockedEntityHeight)
      << "expanded, it takes the height the panel gives";
}

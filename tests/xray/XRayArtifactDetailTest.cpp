/*
 * Checks how the X-ray panel shows a single study artifact, either a flow of steps or a comparison
 * table, and what its buttons do. A test puts an artifact into the shared store, makes a docked
 * (false) or expanded (true) panel, and finds widgets by object name, so renaming a widget breaks
 * these tests. Clicks show up in the fixture's jumps and quizzed lists or as changes in the store.
 * A live panel follows the store, so several tests swap the artifact without making a new panel.
 */
#include "XRayPanelFixture.h"
#include "app/views/controls/ToneLabel.h"
#include "xray/views/XRayScrollAreas.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QTest>

namespace {
// Each row gets a fresh random id, so two rows with the same content are still distinct.
StudyArtifactComparisonRow xrayDetailRow(const QString& attribute, QStringList values,
                                         QList<std::optional<StudyArtifactEvidence>> evidence) {
  return {QUuid::createUuid(), attribute, std::move(values), std::move(evidence)};
}

// Frog, Toad and Newt: a stated value with evidence, one "Not stated" without, and a row whose
// evidence list stops after its first value.
StudyArtifact amphibians() {
  return xrayTestComparison("Amphibians", {"Frog", "Toad", "Newt"},
                            {xrayDetailRow("Skin", {"Smooth", "Not stated", "Moist"},
                                           {StudyArtifactEvidence{12, "frogs have smooth skin"}, std::nullopt,
                                            StudyArtifactEvidence{5, "newts keep moist"}}),
                             xrayDetailRow("Legs", {"Long", "Short", "Four"}, {StudyArtifactEvidence{4, "long legs"}})},
                            4, 6);
}

// An empty grid position, or a cell without the label, gives an empty string, so a layout mistake
// fails the comparison instead of crashing the test.
QString cellText(QLayoutItem* item) {
  if (!item || !item->widget()) return {};
  const auto* label = item->widget()->findChild<QLabel*>("cellText");
  return label ? label->text() : QString();
}
}  // namespace

TEST_F(XRayPanelTest, FlowStepsAreNumberedJoinedByArrowsAndJumpToTheirEvidence) {
  const StudyArtifact three = xrayTestFlow(
      "Bread", {xrayTestStep("Mix", 6), xrayTestStep("Prove", 7, "leave the dough to rise"), xrayTestStep("Bake", 8)});
  store.setActiveArtifact(three);
  auto docked = makePanel(false);
  ASSERT_EQ(docked->content(), XRayPanelView::Content::artifactDetail);
  QStringList badges;
  for (const QLabel* badge : docked->contentView()->findChildren<QLabel*>("stepBadge")) badges << badge->text();
  EXPECT_EQ(badges, (QStringList{"1", "2", "3"}));
  EXPECT_EQ(docked->contentView()->findChildren<QWidget*>("stepArrow").size(), 2) << "after the first two cards only";

  const QList<QAbstractButton*> cards = docked->contentView()->findChildren<QAbstractButton*>("flowStep");
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[1]->toolTip(), "leave the dough to rise");
  QTest::mouseClick(cards[1], Qt::LeftButton);
  // Each step carries its own page (6, 7 and 8), so the 7 proves that the middle card was the one
  // that jumped.
  EXPECT_EQ(jumps, std::vector<int>{7});
  EXPECT_TRUE(store.activeArtifact()) << "the detail stays; only the document moves";

  // Swapping the artifact under a live panel must clear the old cards: one step leaves one badge
  // and, with nothing to join, no arrow.
  store.setActiveArtifact(xrayTestFlow("One", {xrayTestStep("Only", 2)}));
  EXPECT_EQ(docked->contentView()->findChildren<QLabel*>("stepBadge").size(), 1);
  EXPECT_TRUE(docked->contentView()->findChildren<QWidget*>("stepArrow").isEmpty());
}

TEST_F(XRayPanelTest, AComparisonIsATableWhoseEvidenceCellsAloneJump) {
  store.setActiveArtifact(amphibians());
  auto expanded = makePanel(true);
  auto* table = expanded->contentView()->findChild<QWidget*>("comparisonTable");
  ASSERT_TRUE(table);
  auto* grid = static_cast<QGridLayout*>(table->layout());
  // One attribute column plus three items. This has to stop the test on failure, because the loop
  // below dereferences the item at each of the four columns.
  ASSERT_EQ(grid->columnCount(), 4);
  QStringList header;
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(grid->itemAtPosition(0, column)->widget()->objectName(), "headerCell");
    header << cellText(grid->itemAtPosition(0, column));
  }
  EXPECT_EQ(header, (QStringList{"Attribute", "Frog", "Toad", "Newt"}));
  // The first column of a value row is styled as a header too, so value number n of a row sits in
  // grid column n + 1, counting from 0.
  EXPECT_EQ(grid->itemAtPosition(1, 0)->widget()->objectName(), "headerCell");
  EXPECT_EQ(cellText(grid->itemAtPosition(1, 0)), "Skin");

  QWidget* smooth = grid->itemAtPosition(1, 1)->widget();
  EXPECT_EQ(smooth->objectName(), "evidenceCell");
  // The tooltip joins the evidence page and its quote, and a click on the cell jumps to that same
  // page.
  EXPECT_EQ(smooth->toolTip(), "p.12: frogs have smooth skin");
  QTest::mouseClick(smooth, Qt::LeftButton);
  EXPECT_EQ(jumps, std::vector<int>{12});

  // Column 2 is Toad, whose evidence is std::nullopt: the cell is a plain one, with no tooltip and
  // no jump.
  QWidget* notStated = grid->itemAtPosition(1, 2)->widget();
  EXPECT_EQ(notStated->objectName(), "valueCell");
  EXPECT_TRUE(notStated->toolTip().isEmpty());
  // The label is looked up as a QLabel and then cast without a check, so cellText has to remain a
  // ToneLabel for the colour to be readable.
  EXPECT_EQ(static_cast<ToneLabel*>(notStated->findChild<QLabel*>("cellText"))->currentColor(),
            withOpacity(Palette::mutedInk().dark, 0.6))
      << "dimmed";
  EXPECT_EQ(static_cast<ToneLabel*>(smooth->findChild<QLabel*>("cellText"))->currentColor(), Palette::ink().dark);
  QTest::mouseClick(notStated, Qt::LeftButton);
  // The count is still 1 from the click on the Smooth cell.
  EXPECT_EQ(jumps.size(), 1u) << "a cell without evidence does nothing";

  // The second row's evidence stops after its first value: the rest are plain cells.
  EXPECT_EQ(grid->itemAtPosition(2, 1)->widget()->objectName(), "evidenceCell");
  // The Legs row has three values but one evidence entry, so columns 2 and 3 ask for entries past
  // the end of that list and must be treated as having none.
  EXPECT_EQ(grid->itemAtPosition(2, 2)->widget()->objectName(), "valueCell");
  EXPECT_EQ(grid->itemAtPosition(2, 3)->widget()->objectName(), "valueCell");

  // Cells are 112 wide inside their padding, at least 38 high, with one point between them.
  EXPECT_EQ(smooth->width(), 112 + 12);
  EXPECT_GE(smooth->height(), 38 + 12);
  // QRect::right() is the last pixel inside the cell, not the edge after it. A cell at x 0 with
  // width 124 has right() 123; with a gap of one the next starts at 125, and the difference is 2.
  EXPECT_EQ(grid->itemAtPosition(0, 2)->widget()->x() - grid->itemAtPosition(0, 1)->widget()->geometry().right(), 2);
}

TEST_F(XRayPanelTest, NotStatedIsDimmedInHeaderCellsToo) {
  // With no rows, only the header exists. Column 0 holds the attribute heading, so the two items
  // are at columns 1 and 2.
  store.setActiveArtifact(xrayTestComparison("Odd", {"Not stated", "Toad"}, {}));
  auto expanded = makePanel(true);
  auto* grid = static_cast<QGridLayout*>(expanded->contentView()->findChild<QWidget*>("comparisonTable")->layout());
  const auto colour = [grid](int column) {
    return static_cast<ToneLabel*>(grid->itemAtPosition(0, column)->widget()->findChild<QLabel*>("cellText"))
        ->currentColor();
  };
  EXPECT_EQ(colour(1), withOpacity(Palette::mutedInk().dark, 0.6));
  EXPECT_EQ(colour(2), Palette::ink().dark);
}

TEST_F(XRayPanelTest, DockedAThreeItemTableScrollsSidewaysAndTheDetailAtMostFiveHundredHigh) {
  store.setActiveArtifact(amphibians());
  auto docked = makePanel(false);
  auto* table = docked->contentView()->findChild<XRayTableScrollArea*>();
  ASSERT_TRUE(table);
  // Four columns of 124 with three gaps of one need 499, more than the docked card offers; the
  // expanded panel has room for them.
  EXPECT_TRUE(table->scrollsSideways()) << "four columns of 124 are wider than the card";
  auto expanded = makePanel(true);
  EXPECT_FALSE(expanded->contentView()->findChild<XRayTableScrollArea*>()->scrollsSideways());

  QList<StudyArtifactStep> steps;
  // Thirty steps are far more than fit, so the height limit is what decides the size of the scroll
  // area.
  for (int i = 0; i < 30; ++i) steps.append(xrayTestStep(QStringLiteral("Step %1").arg(i), i + 1));
  store.setActiveArtifact(xrayTestFlow("Long", steps));
  // The panel was made for the table, so it needs a new layout pass before the heights of the new
  // content are read.
  layOut(*docked);
  auto* scroll = docked->contentView()->findChild<XRayDetailScrollArea*>();
  ASSERT_TRUE(scroll);
  // The content must be taller than the limit first; otherwise the next check could pass without
  // the limit doing anything.
  EXPECT_GT(scroll->contentHeight(), XRayPanelView::dockedArtifactHeight);
  EXPECT_EQ(scroll->height(), XRayPanelView::dockedArtifactHeight);
}

TEST_F(XRayPanelTest, TheHeaderNamesTheKindAndThePages) {
  // Equal start and end pages give a single number; otherwise the two are joined by an en dash.
  const struct {
    int start, end;
    StudyArtifactKind kind;
    const char* line;
  } cases[] = {
      {4, 4, StudyArtifactKind::comparison, "Comparison · p.4"},
      {4, 6, StudyArtifactKind::comparison, "Comparison · p.4–6"},
      {12, 14, StudyArtifactKind::flow, "Flow · p.12–14"},
  };
  auto docked = makePanel(false);
  for (const auto& c : cases) {
    StudyArtifact artifact = xrayTestFlow("Pages", {xrayTestStep("A", c.start)}, c.start, c.end);
    // Only the kind is overwritten and the steps stay, which is enough because the line depends on
    // the kind and the pages.
    artifact.kind = c.kind;
    store.setActiveArtifact(artifact);
    EXPECT_EQ(docked->contentView()->findChild<QLabel*>("artifactSubtitle")->text(), c.line);
    EXPECT_EQ(XRayPanelView::artifactSubtitle(artifact), c.line);
  }
}

TEST_F(XRayPanelTest, DeleteRemovesAtOnceAndAllXRayClosesTheArtifactOnly) {
  const StudyArtifact kept = xrayTestFlow("Kept", {xrayTestStep("A", 1)});
  const StudyArtifact gone = xrayTestFlow("Gone", {xrayTestStep("B", 2)});
  storeArtifacts({gone, kept});
  for (bool expanded : {false, true}) {
    // The pass before this one deleted an artifact, so both are stored again for the expanded
    // panel.
    storeArtifacts({gone, kept});
    store.selectArtifact(gone);
    auto panel = makePanel(expanded);
    QTest::mouseClick(panel->contentView()->findChild<QAbstractButton*>("deleteArtifactButton"), Qt::LeftButton);
    EXPECT_FALSE(store.activeArtifact());
    ASSERT_EQ(store.artifacts().size(), 1);
    EXPECT_EQ(store.artifacts().front().title, "Kept");
    // Reads the saved list back, so the deletion has to reach storage and not just the store in
    // memory.
    EXPECT_EQ(loadStudyArtifacts("doc").size(), 1) << "saved without asking";
    // A docked panel falls back to its sidebar, while an expanded one shows an empty detail.
    EXPECT_EQ(panel->content(), expanded ? XRayPanelView::Content::emptyDetail : XRayPanelView::Content::sidebar);
  }

  store.applyCachedIndex({xrayTestEntry("Anna", XRayEntityType::person)}, 9);
  // Entry and artifact are both active here. The artifact is shown in front, so closing it must
  // uncover the entry and not return to the list.
  store.setActiveEntry(store.entries().front());
  store.setActiveArtifact(kept);
  auto docked = makePanel(false);
  ASSERT_EQ(docked->content(), XRayPanelView::Content::artifactDetail);
  QTest::mouseClick(docked->contentView()->findChild<QAbstractButton*>("allXRayButton"), Qt::LeftButton);
  EXPECT_FALSE(store.activeArtifact());
  EXPECT_TRUE(store.activeEntry()) << "the entry stays open";
  EXPECT_EQ(docked->content(), XRayPanelView::Content::entityDetail);
  // Closing is not deleting: the artifact left over from the loop is still stored.
  EXPECT_EQ(store.artifacts().size(), 1);
}

TEST_F(XRayPanelTest, QuizThisArtifactHandsTheArtifactOn) {
  const StudyArtifact artifact = xrayTestFlow("Quizzed", {xrayTestStep("A", 1), xrayTestStep("B", 2)});
  store.setActiveArtifact(artifact);
  auto expanded = makePanel(true);
  QTest::mouseClick(expanded->contentView()->findChild<QAbstractButton*>("quizArtifactButton"), Qt::LeftButton);
  ASSERT_EQ(quizzed.size(), 1);
  // The whole artifact is compared, so the quiz gets it with its steps and ids intact.
  EXPECT_EQ(quizzed.front(), artifact);
}

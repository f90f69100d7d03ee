/*
 * Sets up a real X-Ray store, puts panels over it, and checks the content they choose, their list
 * rows, header status, buttons, sizes and drawn colours. A test changes the store and then reads
 * the panel, so many checks also depend on a live panel following the store without being rebuilt.
 * Builds are held by the fixture's gate, which keeps the indexing state still while it is
 * examined. Tests that click or measure need settled geometry, so they go through makePanel, and
 * call layOut again after a change that alters sizes or brings the list back.
 */
#include "XRayPanelFixture.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "xray/views/XRayScrollAreas.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {
using Content = XRayPanelView::Content;

// Takes the store as a parameter because the case table's lambdas capture nothing and each case
// has a store of its own. The save has to come first, since the load reads what was saved.
void storeArtifactsIn(XRayStore& store, const QList<StudyArtifact>& artifacts) {
  saveStudyArtifacts(artifacts, QStringLiteral("doc"));
  store.loadArtifacts(QStringLiteral("doc"));
}

// Built once and shared, because each xrayTestFlow call draws fresh ids: two separately built
// copies would not be equal, and the one selected would not be the one stored.
const StudyArtifact& stepsArtifact() {
  static const StudyArtifact artifact =
      xrayTestFlow("Steps", {xrayTestStep("Mix", 12), xrayTestStep("Bake", 13), xrayTestStep("Cool", 14)});
  return artifact;
}

XRayEntry anna() { return xrayTestEntry("Anna", XRayEntityType::person, 3); }

// How many pixels inside `area` of the picture are dark (luminance below a third), and how many
// bright (above two thirds).
std::pair<int, int> darkAndBrightPixels(const QImage& picture, const QRect& area) {
  // QRect's bottom() and right() are the last row and column inside the area, so both loops
  // include them.
  int dark = 0;
  int bright = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      // The weights add up to 1, so black gives 0 and white gives 1. A mid grey of 0.5 falls
      // between the limits and is counted in neither total.
      const double luminance = 0.2126 * pixel.redF() + 0.7152 * pixel.greenF() + 0.0722 * pixel.blueF();
      dark += luminance < 0.33 ? 1 : 0;
      bright += luminance > 0.67 ? 1 : 0;
    }
  }
  return {dark, bright};
}
}  // namespace

// The cases run down the order of precedence: generation, its error, an open artifact, an open
// entry, and last the state of the index. The earlier cases also set states from further down, to
// show that the higher one wins.
TEST_F(XRayPanelTest, TheContentFollowsTheStoreInTheDesignedOrderInBothForms) {
  const struct {
    const char* name;
    std::function<void(XRayStore&)> setUp;
    Content docked;
    Content expanded;
  } cases[] = {
      {"generating, over a selection and an index being built",
       [](XRayStore& s) {
         storeArtifactsIn(s, {stepsArtifact()});
         s.applyCachedIndex({anna()}, 9);
         s.beginArtifactGeneration();
         s.setActiveArtifact(stepsArtifact());
         s.setActiveEntry(anna());
         // Started last, because applying a cached index ends indexing. The build is held, so the
         // store is still indexing when the panels are made.
         s.startIndexing({"A page."}, std::nullopt);
       },
       Content::generating, Content::generating},
      {"a failed generation, over a selection",
       [](XRayStore& s) {
         s.applyCachedIndex({anna()}, 9);
         s.failArtifactGeneration("The pages hold no supported structure.");
         // The selections follow the failure, so the case also shows that opening something does
         // not hide the error.
         s.setActiveArtifact(stepsArtifact());
         s.setActiveEntry(anna());
       },
       Content::artifactError, Content::artifactError},
      {"an artifact and an entry both open",
       [](XRayStore& s) {
         s.applyCachedIndex({anna()}, 9);
         s.setActiveEntry(anna());
         s.setActiveArtifact(stepsArtifact());
       },
       Content::artifactDetail, Content::artifactDetail},
      {"indexing with nothing stored", [](XRayStore& s) { s.startIndexing({"A page."}, std::nullopt); },
       Content::buildingIndex, Content::emptyDetail},
      {"indexing with one artifact",
       [](XRayStore& s) {
         // One stored artifact is enough to turn the docked panel from the building view to the
         // list. The expanded panel still has nothing to put in its detail.
         storeArtifactsIn(s, {stepsArtifact()});
         s.startIndexing({"A page."}, std::nullopt);
       },
       Content::sidebar, Content::emptyDetail},
      {"an entry open",
       [](XRayStore& s) {
         s.applyCachedIndex({anna()}, 9);
         s.setActiveEntry(anna());
       },
       Content::entityDetail, Content::entityDetail},
      {"nothing open", [](XRayStore& s) { s.applyCachedIndex({anna()}, 9); }, Content::sidebar, Content::emptyDetail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps state from leaking into the next. Its destructor opens the
    // gate, so a held build can end with the case, and the panels, made in the inner loop, are
    // gone before the store they refer to.
    HeldXRayStore caseStore;
    c.setUp(caseStore.store);
    for (bool expanded : {false, true}) {
      XRayPanelView panel(
          caseStore.store, [](int) {}, [](const StudyArtifact&) {}, [](const StudyArtifactSuggestion&) {}, expanded,
          [] {});
      const Content wanted = expanded ? c.expanded : c.docked;
      // Checks the rule and the widget separately: contentFor works the answer out from the store
      // alone, while content() tells what this panel took up.
      EXPECT_EQ(XRayPanelView::contentFor(caseStore.store, expanded), wanted) << "expanded " << expanded;
      EXPECT_EQ(panel.content(), wanted) << "expanded " << expanded;
      // Docked, the list is the column's content; expanded, it always stands beside the detail.
      EXPECT_EQ(panel.contentView() == nullptr, wanted == Content::sidebar);
      // isVisibleTo tells whether the list would show if the panel did. The panel is never shown
      // here, so isVisible would be false in every case.
      EXPECT_EQ(panel.sidebarList()->isVisibleTo(&panel), expanded || wanted == Content::sidebar);
    }
  }
}

// One panel lives through idle, indexing and ready, so each check also proves that the header
// follows the store.
TEST_F(XRayPanelTest, TheHeaderSaysWhatTheIndexIsDoing) {
  auto expanded = makePanel(true);
  EXPECT_EQ(expanded->titleLabel()->text(), "X-Ray");
  EXPECT_EQ(expanded->headerStatus(), "") << "neither indexing nor ready";

  held.startHeldIndexing();
  // No pages are indexed until a result is installed, so the count is 0, and the held build keeps
  // it there.
  EXPECT_EQ(expanded->headerStatus(), "· Indexing 0p…");
  EXPECT_EQ(expanded->content(), Content::emptyDetail);
  EXPECT_TRUE(rowTexts(*expanded).isEmpty()) << "the sidebar lists what the store holds: nothing";

  store.applyCachedIndex({}, 12);
  EXPECT_EQ(expanded->headerStatus(), "· 0 entities");
  store.applyCachedIndex({anna(), xrayTestEntry("Paris", XRayEntityType::place)}, 12);
  // Only Paris matches this query, so a count taken from the filtered entries would be 1.
  store.setFilterQuery("par");
  EXPECT_EQ(expanded->headerStatus(), "· 2 entities") << "all entries, whatever the query";
}

TEST_F(XRayPanelTest, WhileIndexingTheDockedCardListsTheArtifactsAlone) {
  // Stored before indexing starts, because with no artifacts the docked panel would show the
  // building view instead of a list.
  storeArtifacts({stepsArtifact()});
  held.startHeldIndexing();
  auto docked = makePanel(false);
  EXPECT_EQ(docked->content(), Content::sidebar);
  EXPECT_EQ(rowTexts(*docked), (QStringList{"header ARTIFACTS 1", "artifact Steps"}));
}

TEST_F(XRayPanelTest, TheQueryFiltersTheEntitiesOnlyAndSaysWhenNothingMatches) {
  storeArtifacts({stepsArtifact()});
  store.applyCachedIndex(
      {anna(), xrayTestEntry("Paris", XRayEntityType::place), xrayTestEntry("Unesco", XRayEntityType::organization),
       xrayTestEntry("Ada", XRayEntityType::person)},
      9);
  auto docked = makePanel(false);
  // The sections have a fixed order, and within one the entries keep their index order: Anna stays
  // ahead of Ada although the alphabet would reverse them.
  const QStringList everything{"header ARTIFACTS 1", "artifact Steps",  "header PEOPLE 2", "entity Anna",
                               "entity Ada",         "header PLACES 1", "entity Paris",    "header ORGANIZATIONS 1",
                               "entity Unesco"};
  EXPECT_EQ(rowTexts(*docked), everything);

  store.setFilterQuery("xyz");
  EXPECT_EQ(rowTexts(*docked), (QStringList{"header ARTIFACTS 1", "artifact Steps", "No results for \"xyz\""}));
  store.setFilterQuery("   ");
  EXPECT_EQ(rowTexts(*docked), everything) << "blanks filter nothing and find something";

  store.applyCachedIndex({}, 9);
  EXPECT_EQ(rowTexts(*docked), (QStringList{"header ARTIFACTS 1", "artifact Steps", "No results for \"   \""}))
      << "with nothing indexed, the blanks are quoted as stored";

  storeArtifacts({});
  // With no entries, even a blank query brings the "No results" row, so the query must be emptied
  // as well before the list has no rows.
  store.setFilterQuery("");
  EXPECT_TRUE(rowTexts(*docked).isEmpty());
  EXPECT_EQ(docked->sidebarList()->contentHeight(), XRaySidebarList::bottomPadding) << "the scroll area is empty";
}

TEST_F(XRayPanelTest, TheExpandButtonShowsOnlyDockedWithACallbackAndTheButtonsCallBack) {
  auto docked = makePanel(false);
  ASSERT_TRUE(docked->expandButton());
  EXPECT_EQ(docked->expandButton()->toolTip(), "Open full-screen X-Ray");
  QTest::mouseClick(docked->expandButton(), Qt::LeftButton);
  EXPECT_EQ(expands, 1);
  QTest::mouseClick(docked->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(docked->closeButton()->toolTip().isEmpty());

  // Each panel here is a temporary that goes at the end of its statement, so the check only asks
  // whether a button exists and keeps no pointer to it.
  EXPECT_FALSE(makePanel(false, false)->expandButton()) << "without onExpand";
  EXPECT_FALSE(makePanel(true, true)->expandButton()) << "expanded";
}

TEST_F(XRayPanelTest, TheSuggestedArtifactIsCreatedOnRequestAndStaysUntilDismissed) {
  store.setArtifactSuggestion(StudyArtifactSuggestion::comparison(7));
  auto docked = makePanel(false);
  QWidget* card = docked->sidebarList()->suggestionCard();
  ASSERT_TRUE(card);
  EXPECT_EQ(rowTexts(*docked).front(), "suggestion " + StudyArtifactSuggestion::comparison(7).title);
  auto* create = card->findChild<QAbstractButton*>("createSuggestionButton");
  ASSERT_TRUE(create);
  EXPECT_EQ(create->text(), "Create Comparison");
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created.front(), StudyArtifactSuggestion::comparison(7));
  // The same pointer means that the card was neither removed nor rebuilt when its artifact was
  // requested. Only the dismiss button takes the suggestion out of the store.
  EXPECT_EQ(docked->sidebarList()->suggestionCard(), card) << "the card stays";
  EXPECT_EQ(store.artifactSuggestion(), StudyArtifactSuggestion::comparison(7));

  auto* dismiss = card->findChild<QAbstractButton*>("dismissSuggestionButton");
  ASSERT_TRUE(dismiss);
  EXPECT_EQ(dismiss->toolTip(), "Dismiss suggestion");
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_FALSE(store.artifactSuggestion());
  EXPECT_TRUE(rowTexts(*docked).isEmpty());

  store.setArtifactSuggestion(StudyArtifactSuggestion::flow(3));
  // The card is asked for again, since the earlier pointer stood for the dismissed suggestion.
  ASSERT_TRUE(docked->sidebarList()->suggestionCard());
  EXPECT_EQ(docked->sidebarList()->suggestionCard()->findChild<QAbstractButton*>("createSuggestionButton")->text(),
            "Create Flow");
}

TEST_F(XRayPanelTest, ClickingARowOpensItsDetailAndBackToXRayClearsOnlyTheError) {
  storeArtifacts({stepsArtifact()});
  store.applyCachedIndex({anna()}, 9);
  auto docked = makePanel(false);
  XRaySidebarList* list = docked->sidebarList();
  // The click goes to the viewport because that is where an item view receives its mouse events,
  // and visualRect is in the viewport's coordinates. The rows are 0 the artifacts header, 1 Steps,
  // 2 the people header and 3 Anna.
  const auto clickRow = [list](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  };
  clickRow(0);  // the header
  EXPECT_FALSE(store.activeArtifact());
  clickRow(1);
  ASSERT_TRUE(store.activeArtifact());
  EXPECT_EQ(store.activeArtifact()->title, "Steps");
  EXPECT_EQ(docked->content(), Content::artifactDetail);

  store.setActiveArtifact(std::nullopt);
  // The list has just come back in place of the detail, so it needs a new layout before a row's
  // rectangle can be clicked.
  layOut(*docked);
  clickRow(3);  // Anna, under her header
  ASSERT_TRUE(store.activeEntry());
  EXPECT_EQ(store.activeEntry()->name, "Anna");
  EXPECT_EQ(docked->content(), Content::entityDetail);

  // Anna's entry stays open underneath. The error outranks it, and clearing the error brings her
  // detail back.
  store.failArtifactGeneration("Nothing to compare.");
  ASSERT_EQ(docked->content(), Content::artifactError);
  EXPECT_EQ(docked->contentView()->findChild<QLabel*>("errorMessage")->text(), "Nothing to compare.");
  EXPECT_EQ(docked->contentView()->findChild<QLabel*>("errorTitle")->text(), "Artifact wasn’t created");
  QTest::mouseClick(docked->contentView()->findChild<QAbstractButton*>("backToXRayButton"), Qt::LeftButton);
  EXPECT_FALSE(store.artifactError());
  EXPECT_TRUE(store.activeEntry()) << "nothing else changes";
  EXPECT_EQ(docked->content(), Content::entityDetail);
}

TEST_F(XRayPanelTest, TheDockedCardIsThreeHundredWideAndTheModalAtLeastSevenTwentyBySixTwenty) {
  store.applyCachedIndex({anna()}, 9);
  auto docked = makePanel(false);
  EXPECT_EQ(docked->panelRect().width(), XRayPanelView::dockedWidth);
  // The widget is wider than the visible card, because the room for the shadow lies inside its
  // bounds on both sides.
  EXPECT_EQ(docked->width(), 300 + docked->shadowMargins().left() + docked->shadowMargins().right());
  QList<XRayEntry> many;
  for (int i = 0; i < 200; ++i) many.append(xrayTestEntry(QStringLiteral("Name %1").arg(i), XRayEntityType::person));
  store.applyCachedIndex(many, 9);
  // The longer list changes the panel's size hint, and the new size only takes hold after the
  // layout rounds.
  layOut(*docked);
  EXPECT_EQ(docked->sidebarList()->height(), XRayPanelView::dockedListHeight) << "the list scrolls past 420";

  auto expanded = makePanel(true);
  EXPECT_EQ(expanded->minimumSize().shrunkBy(expanded->shadowMargins()), QSize(720, 520));
  EXPECT_EQ(expanded->sidebarList()->width(), XRayPanelView::sidebarWidth);
}

// Docked, the card is as tall as what it shows: a short detail takes its own height with no
// scroll bar, and a state view's texts take the lines they wrap to, not a guessed width's.
TEST_F(XRayPanelTest, TheDockedCardIsAsTallAsItsContent) {
  store.setActiveArtifact(
      xrayTestFlow("Bread", {xrayTestStep("Mix", 6), xrayTestStep("Prove the dough in a warm place for an hour", 7)}));
  auto docked = makePanel(false);
  auto* scroll = docked->contentView()->findChild<XRayDetailScrollArea*>();
  ASSERT_TRUE(scroll);
  // The content must be below the height limit, or the next check could not hold: a taller detail
  // would be cut to the limit and scroll.
  EXPECT_LT(scroll->contentHeight(), XRayPanelView::dockedArtifactHeight);
  EXPECT_EQ(scroll->height(), scroll->contentHeight());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  // layOut sized the panel from its hint. That they still agree shows that the hint did not move
  // once the content was laid out at that size.
  EXPECT_EQ(docked->height(), docked->sizeHint().height());

  store.failArtifactGeneration("The pages hold no supported structure.");
  layOut(*docked);
  ASSERT_EQ(docked->content(), Content::artifactError);
  for (const char* name : {"errorTitle", "errorMessage"}) {
    const QLabel* text = docked->contentView()->findChild<QLabel*>(name);
    // Compares against the width the label really got, so a height reckoned for any other wrapping
    // fails.
    EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << name;
  }
  EXPECT_EQ(docked->height(), docked->sizeHint().height());
}

// The fault mended: the design's white names on the light panel would be white on near white.
TEST_F(XRayPanelTest, InTheLightPaletteTheTitleAndNamesAreDrawnInThePrimaryTextColour) {
  store.applyCachedIndex({xrayTestEntry("Wilhelmina Mmmmmm", XRayEntityType::person)}, 9);
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
    // Set before the panel is made, so that it is built and drawn entirely in this appearance.
    Palette::setAppearance(appearance);
    auto docked = makePanel(false);
    const QImage picture = docked->grab().toImage();
    // A widget's geometry is relative to its parent, so the parent's own position is added. This
    // gives panel coordinates as long as the parent sits directly in the panel.
    const QRect title = docked->titleLabel()->geometry().translated(docked->titleLabel()->parentWidget()->pos());
    XRaySidebarList* list = docked->sidebarList();
    // Row 0 is the people header, so the only entry is row 1.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    // The name's line: past the symbol, above the page line.
    const QRect name =
        QRect(row.left() + 40, row.top() + 7, 120, 14).translated(list->viewport()->mapTo(docked.get(), QPoint(0, 0)));
    for (const QRect& area : {title, name}) {
      // The rectangles are in widget coordinates but are used as pixel positions, so they match
      // the picture at a device pixel ratio of 1.
      const auto [dark, bright] = darkAndBrightPixels(picture, area);
      if (appearance == Appearance::light) {
        EXPECT_GT(dark, 15) << "dark text on the light panel";
      } else {
        EXPECT_GT(bright, 15) << "white text on the dark panel";
      }
    }
    if (appearance == Appearance::light) {
      // The pixel counts only tell dark from bright, so the exact colour is compared too. The cast
      // is unchecked and needs the title to remain a ToneLabel.
      EXPECT_EQ(static_cast<ToneLabel*>(docked->titleLabel())->currentColor(), withOpacity(Palette::ink().light, 0.9));
    } else {
      EXPECT_EQ(static_cast<ToneLabel*>(docked->titleLabel())->currentColor(), withAlpha(QColor(Qt::white), 0.9));
    }
  }
}

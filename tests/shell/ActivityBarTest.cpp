/*
 * Drives the activity bar through its trigger function and checks what each click does to the UI
 * store, the status line and the callbacks. The stores are real, while the sidebar, region,
 * flashcard and omnibar callbacks are recorders that append to one list, so both the choice of
 * callback and the order of calls can be compared. The recorders mostly leave the stores alone, so
 * where a click depends on an earlier one having taken effect, a test may set that state by hand.
 * Whether an item is marked is asked separately, from the UI store alone.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "shell/ActivityBar.h"

#include <gtest/gtest.h>

using ActivityBar::Item;

namespace {
// The clock stands before the status store because members are built in declaration order and the
// store is constructed from it. The actions hold pointers to sibling members and lambdas that
// capture this, so a Bar has to stay where it was built; a copy would still act on the original.
struct Bar {
  ManualClock clock;
  UIStore ui;
  StatusStore status{clock};
  QStringList calls;
  ActivityBar::Actions actions;

  Bar() {
    actions.ui = &ui;
    actions.status = &status;
    // Keeps only the pointer to the name, which is enough because the callers pass string
    // literals, and those last for the whole program.
    const auto record = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
    // Unlike the plain recorders this one also changes the store, so the sidebar is really closed
    // after the call.
    actions.hideSidebar = [this] {
      calls << QStringLiteral("hideSidebar");
      ui.setFindVisible(false);
    };
    actions.startVisualRegionSelection = record("startVisualRegionSelection");
    actions.clearSelectedRegion = record("clearSelectedRegion");
    actions.startTextBoxPlacement = record("startTextBoxPlacement");
    actions.refreshFlashcardCounts = record("refreshFlashcardCounts");
    actions.openOmnibar = [this](const QString& text) { calls << QStringLiteral("openOmnibar ") + text; };
  }
};
}  // namespace

TEST(ActivityBarTest, ItemsCarryTheirLabelsAndLinuxBadgesInOrder) {
  QStringList tooltips;
  QStringList badges;
  // Labels and badges are gathered into whole lists, so a missing, added or reordered item fails
  // as well as a changed text.
  for (const ActivityBar::ItemInfo& item : ActivityBar::items()) {
    tooltips << item.tooltip;
    badges << item.badge;
  }
  EXPECT_EQ(tooltips,
            (QStringList{"Files", "Search", "Outline", "Quiz panel", "Audio panel", "Threads panel", "Progress panel",
                         "Rectangle select", "Text box", "Open a document with Tarnwick", "Settings"}));
  EXPECT_EQ(badges, (QStringList{"Ctrl+Alt+1", "Ctrl+F", "O", "Ctrl+Alt+4", "Ctrl+Alt+5", "Ctrl+Alt+6", "Ctrl+Alt+7",
                                 "Ctrl+Shift+R", "Ctrl+Alt+9", "Ctrl+Shift+P", "Ctrl+,"}));
  // The open item has a tooltip but no accessible name, while the quiz item has both with the same
  // text.
  EXPECT_TRUE(ActivityBar::info(Item::open).accessibleName.isEmpty());
  EXPECT_EQ(ActivityBar::info(Item::quiz).accessibleName, "Quiz panel");
}

TEST(ActivityBarTest, StudyTabsShowHideAndSayWhich) {
  Bar bar;
  bar.actions.trigger(Item::threads);
  // Another tab is already showing, so this click switches to the quiz and reports it as shown; it
  // does not count as closing the panel.
  bar.actions.trigger(Item::quiz);
  EXPECT_EQ(bar.status.current(), "Quiz panel shown");
  EXPECT_EQ(bar.calls, QStringList{"refreshFlashcardCounts"}) << "only the quiz tab refreshes the counts";
  EXPECT_TRUE(ActivityBar::isActive(Item::quiz, bar.ui));
  EXPECT_FALSE(ActivityBar::isActive(Item::threads, bar.ui));

  bar.actions.trigger(Item::audio);
  // The first audio click switches over from the quiz, and the second hits the tab that is now
  // active and hides the panel.
  bar.actions.trigger(Item::audio);
  EXPECT_FALSE(bar.ui.showAgentPanel());
  EXPECT_EQ(bar.status.current(), "Audio panel hidden");
  QStringList history;
  for (const StatusEvent& event : bar.status.events()) history << event.message;
  EXPECT_EQ(history,
            (QStringList{"Audio panel hidden", "Audio panel shown", "Quiz panel shown", "Threads panel shown"}))
      << "newest first";
}

TEST(ActivityBarTest, SidebarTabsOpenTheSidebarAndTheActiveOneClosesIt) {
  Bar bar;
  // The study panel is opened first so that the sidebar has something to displace.
  bar.ui.setShowAgentPanel(true);
  bar.actions.trigger(Item::files);
  EXPECT_TRUE(bar.ui.findVisible());
  EXPECT_FALSE(bar.ui.showAgentPanel()) << "the sidebar takes the study panel's place";
  EXPECT_TRUE(ActivityBar::isActive(Item::files, bar.ui));
  bar.actions.trigger(Item::files);
  // Comparing the whole list also shows that the first click, which opened the sidebar, did not
  // call hideSidebar.
  EXPECT_EQ(bar.calls, QStringList{"hideSidebar"});

  // Search shown as the floating bar is not the sidebar's search: a click moves it there.
  bar.ui.setLeftSidebarTab(LeftSidebarTab::search);
  bar.ui.setSearchPresentation(SearchPresentation::overlay);
  bar.ui.setFindVisible(true);
  EXPECT_FALSE(ActivityBar::isActive(Item::search, bar.ui));
  // The focus request is a running count, so the test compares it with its value before the click
  // and not with a fixed number.
  const int focus = bar.ui.findBarFocusRequest();
  bar.actions.trigger(Item::search);
  EXPECT_EQ(bar.ui.searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(bar.ui.findBarFocusRequest(), focus + 1);
  EXPECT_EQ(bar.status.current(), "Search");
  EXPECT_EQ(bar.status.events().first().message, "Search");
  EXPECT_TRUE(ActivityBar::isActive(Item::search, bar.ui));
}

TEST(ActivityBarTest, RegionToolsArmSwitchAndCancel) {
  Bar bar;
  bar.actions.trigger(Item::rectangleSelect);
  // The recorder only logs the start and arms nothing, so the mode and the tool intent are set by
  // hand before each group of clicks.
  bar.ui.setVisualRegionSelectionMode(true);
  bar.ui.setRegionToolIntent(RegionToolIntent::textBox);
  EXPECT_TRUE(ActivityBar::isActive(Item::textBox, bar.ui));
  EXPECT_FALSE(ActivityBar::isActive(Item::rectangleSelect, bar.ui));
  bar.actions.trigger(Item::rectangleSelect);  // switches tools
  bar.actions.trigger(Item::textBox);          // cancels the armed text box
  bar.ui.setRegionToolIntent(RegionToolIntent::inspect);
  bar.actions.trigger(Item::rectangleSelect);  // cancels the armed rectangle
  bar.actions.trigger(Item::textBox);          // switches tools

  // A finished selection keeps the tool marked; a click then starts a new one.
  bar.ui.setVisualRegionSelectionMode(false);
  // The mode is now off and the intent is still inspect, so the mark can only come from the stored
  // selection.
  bar.ui.setVisualRegionSelection(VisualRegionSelection{});
  EXPECT_TRUE(ActivityBar::isActive(Item::rectangleSelect, bar.ui));
  bar.actions.trigger(Item::rectangleSelect);
  bar.actions.trigger(Item::open);
  // Seven clicks give seven entries: start, start again on switching back from the text box,
  // clear, clear, text box start, a new start over the finished selection, and the omnibar with
  // its text already begun.
  EXPECT_EQ(bar.calls, (QStringList{"startVisualRegionSelection", "startVisualRegionSelection", "clearSelectedRegion",
                                    "clearSelectedRegion", "startTextBoxPlacement", "startVisualRegionSelection",
                                    "openOmnibar :open "}));
}

TEST(ActivityBarTest, SettingsOpensAndTheSameClickCloses) {
  Bar bar;
  bar.actions.trigger(Item::settings);
  EXPECT_EQ(bar.ui.activeModal(), ActiveModal::settings);
  EXPECT_TRUE(ActivityBar::isActive(Item::settings, bar.ui));
  bar.actions.trigger(Item::settings);
  // The active modal is optional: it equals settings after the first click and is empty after the
  // second.
  EXPECT_FALSE(bar.ui.activeModal());
}

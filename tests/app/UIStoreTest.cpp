/*
 * Checks what UIStore reads from the settings when it is constructed, what it writes back, and how
 * its panels, modals and find bar affect one another. A test that needs stored choices writes them
 * before it creates the store, because a later write would come too late for the restore. Opening
 * a surface gives it a number from a growing sequence, and topDismissiblePresentation names the
 * open surface with the newest one. The last tests cover the status text of a selected region and
 * the messages about stored values that were refused.
 */
#include "app/state/UIStore.h"
#include "base/StoredPreference.h"

#include <QSettings>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {
// Returns an invalid QVariant for a missing key, whose text is empty, so a comparison with "true"
// or "false" also fails when nothing was written.
QVariant stored(const char* key) { return QSettings().value(QLatin1String(key)); }

// Has to run before the UIStore under test is constructed, since that is when the stored choices
// are read.
void storeSettings(const QVariantMap& values) {
  QSettings settings;
  for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
  settings.sync();
}
}  // namespace

TEST(UIStoreTest, FirstLaunchDefaults) {
  UIStore ui;
  EXPECT_FALSE(ui.activeModal().has_value());
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_FALSE(ui.findVisible());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::threads);
  EXPECT_EQ(ui.quizStudyMode(), QuizStudyMode::questions);
  EXPECT_EQ(ui.leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::overlay);
  EXPECT_TRUE(ui.activityBarVisible());
  EXPECT_TRUE(ui.isDarkMode());
  EXPECT_TRUE(ui.showThreadRail());
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(ui.viewportPageText(), "p.--");
  EXPECT_EQ(ui.viewportZoomText(), "--%");
  // Nothing has been opened yet, so no number has been given out and there is nothing for Escape
  // to close.
  EXPECT_EQ(ui.presentationSequence(), 0);
  EXPECT_EQ(ui.topDismissiblePresentation(), std::nullopt);
  // A first start writes nothing: what it would write reads back the same.
  for (const char* key : {UIStore::studyPanelOpenKey, UIStore::documentPanelOpenKey, UIStore::studyPanelTabKey,
                          UIStore::activityBarVisibleKey}) {
    // Asks for the key itself, not its value: a written default would read the same as a missing
    // one.
    EXPECT_FALSE(QSettings().contains(QLatin1String(key))) << key;
  }
  // The same store does write once a choice is made, so the missing keys above are not due to
  // settings that cannot be written.
  ui.setShowAgentPanel(true);
  EXPECT_EQ(stored(UIStore::studyPanelOpenKey).toString(), "true") << "a choice the reader makes is kept";
}

TEST(UIStoreTest, RestoresPanelChoicesFromSettings) {
  struct Case {
    const char* name;
    QVariantMap settings;
    bool studyOpen;
    bool documentOpen;
    bool activityBar;
    SidePanelTab tab;
    // Holds just the keys worth checking in a case; other keys may change without failing it.
    std::map<QString, QString> storedAfter;
    // The restored study panel counts as opened and gets number 1. It stays 0 where that panel
    // starts closed.
    int rightPanelStamp;
  };
  // The document panel comes back if it would be a sidebar, and then it brings the activity bar
  // with it. With the overlay presentation and no stored tab, the tab falls back to search, which
  // means the floating find bar: it stays closed, "false" is stored, and the bar stays hidden.
  // With the "files" tab and the same overlay, both come back and both are stored as "true".
  const Case cases[] = {
      {"study panel wins over document panel",
       {{"activityBarStudyPanelOpen", true}, {"activityBarDocumentPanelOpen", true}},
       true,
       false,
       true,
       SidePanelTab::threads,
       {{"activityBarDocumentPanelOpen", "false"}, {"activityBarStudyPanelOpen", "true"}},
       1},
      {"the floating find bar does not come back, nor the activity bar it kept hidden",
       {{"activityBarVisible", false}, {"activityBarDocumentPanelOpen", true}, {"searchPresentation", "overlay"}},
       false,
       false,
       false,
       SidePanelTab::threads,
       {{"activityBarVisible", "false"}, {"activityBarDocumentPanelOpen", "false"}},
       0},
      {"the files sidebar comes back whatever the search presentation",
       {{"activityBarVisible", false},
        {"activityBarDocumentPanelOpen", true},
        {"activityBarDocumentPanel", "files"},
        {"searchPresentation", "overlay"}},
       false,
       true,
       true,
       SidePanelTab::threads,
       {{"activityBarVisible", "true"}, {"activityBarDocumentPanelOpen", "true"}},
       0},
      {"sidebar presentation shows the activity bar again",
       {{"activityBarVisible", false}, {"activityBarDocumentPanelOpen", true}, {"searchPresentation", "sidebar"}},
       false,
       true,
       true,
       SidePanelTab::threads,
       {{"activityBarVisible", "true"}},
       0},
      {"unknown tab text is ignored and kept",
       {{"activityBarStudyPanel", "notes"}},
       false,
       false,
       true,
       SidePanelTab::threads,
       {{"activityBarStudyPanel", "notes"}},
       0},
      {"known tab text is restored",
       {{"activityBarStudyPanel", "progress"}, {"activityBarStudyPanelOpen", "true"}},
       true,
       false,
       true,
       SidePanelTab::progress,
       {{"activityBarStudyPanel", "progress"}},
       1},
      {"a value of the wrong kind reads as closed",
       {{"activityBarStudyPanelOpen", "sometimes"}, {"activityBarVisible", "maybe"}},
       false,
       false,
       true,
       SidePanelTab::threads,
       {{"activityBarStudyPanelOpen", "false"}},
       0},
  };
  for (const Case& c : cases) {
    // Each case needs empty settings, as the stores of earlier cases have written keys too. The
    // open study panel of the first case would otherwise be restored in the second.
    QSettings().clear();
    storeSettings(c.settings);
    UIStore ui;
    EXPECT_EQ(ui.showAgentPanel(), c.studyOpen) << c.name;
    EXPECT_EQ(ui.findVisible(), c.documentOpen) << c.name;
    EXPECT_EQ(ui.activityBarVisible(), c.activityBar) << c.name;
    EXPECT_EQ(ui.sidePanelTab(), c.tab) << c.name;
    EXPECT_EQ(ui.rightPanelPresentationSequence(), c.rightPanelStamp) << c.name;
    for (const auto& [key, value] : c.storedAfter) {
      // Compared as text, so it does not matter whether the settings hold a bool or the word for
      // it.
      EXPECT_EQ(QSettings().value(key).toString(), value) << c.name << ": " << key.toStdString();
    }
  }
}

TEST(UIStoreTest, RestoresTheOtherStoredTexts) {
  storeSettings({{"searchPresentation", "sidebar"},
                 {"activityBarDocumentPanel", "outline"},
                 {"activityBarQuizMode", "flashcards"}});
  UIStore ui;
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(ui.leftSidebarTab(), LeftSidebarTab::outline);
  EXPECT_EQ(ui.quizStudyMode(), QuizStudyMode::flashcards);

  // Both new values differ from the ones restored above, so reading them back proves a write.
  ui.setQuizStudyMode(QuizStudyMode::questions);
  ui.setLeftSidebarTab(LeftSidebarTab::files);
  EXPECT_EQ(stored(UIStore::quizModeKey).toString(), "questions");
  EXPECT_EQ(stored(UIStore::documentPanelTabKey).toString(), "files");
}

TEST(UIStoreTest, StudyPanelAndDocumentPanelExcludeEachOther) {
  UIStore ui;
  // With the activity bar hidden and the overlay presentation, the document panel is the floating
  // find bar.
  ui.setActivityBarVisible(false);
  ui.setFindVisible(true);  // floating find bar
  ui.setShowAgentPanel(true);
  EXPECT_FALSE(ui.findVisible()) << "opening the study panel always closes the document panel";
  EXPECT_TRUE(ui.activityBarVisible());
  EXPECT_EQ(stored(UIStore::documentPanelOpenKey).toString(), "false");
  EXPECT_EQ(stored(UIStore::studyPanelOpenKey).toString(), "true");

  // The rule is one-sided: opening the study panel closes the find bar, but the floating find bar
  // opened afterwards leaves the study panel open.
  ui.setFindVisible(true);
  EXPECT_TRUE(ui.showAgentPanel()) << "the floating find bar sits beside the study panel";

  // Closed before the presentation changes, so that showing it again below is a real opening and
  // the rule for the sidebar applies.
  ui.setFindVisible(false);
  ui.setSearchPresentation(SearchPresentation::sidebar);
  ui.setActivityBarVisible(false);
  ui.setFindVisible(true);
  EXPECT_FALSE(ui.showAgentPanel()) << "the search sidebar takes the study panel's place";
  EXPECT_TRUE(ui.activityBarVisible());
  EXPECT_EQ(stored(UIStore::studyPanelOpenKey).toString(), "false");
}

TEST(UIStoreTest, ModalStampsAndQuizRestore) {
  UIStore ui;
  ui.setActiveModal(ActiveModal::quiz);
  ui.setActiveModal(ActiveModal::quiz);
  EXPECT_EQ(ui.presentationSequence(), 1) << "re-assigning the same modal stamps nothing";
  ui.setActiveModal(std::nullopt);
  EXPECT_EQ(ui.presentationSequence(), 1) << "closing stamps nothing";

  ui.setShowAgentPanel(true);
  ui.expandQuizToModal();
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_EQ(ui.activeModal(), ActiveModal::quiz);
  // Moves to another tab while the modal is open, so the quiz tab seen after closing must come
  // from the restore.
  ui.setSidePanelTab(SidePanelTab::threads);
  ui.setActiveModal(std::nullopt);
  EXPECT_TRUE(ui.showAgentPanel()) << "closing the quiz modal reopens the study panel";
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  // The request to reopen the panel is used up by the close that honoured it.
  EXPECT_FALSE(ui.restoreQuizPanelAfterModal());

  ui.expandQuizToModal();
  // Replacing the quiz is not closing it. When the settings modal closes, the study panel stays
  // shut and the request remains set.
  ui.setActiveModal(ActiveModal::settings);
  ui.setActiveModal(std::nullopt);
  EXPECT_FALSE(ui.showAgentPanel()) << "another modal replaced the quiz";
  EXPECT_TRUE(ui.restoreQuizPanelAfterModal());

  ui.expandPassageThread(QStringLiteral("t-1"));
  EXPECT_EQ(ui.activeModal(), ActiveModal::passageThread);
  EXPECT_EQ(ui.expandedPassageThreadId(), QStringLiteral("t-1"));
  ui.collapsePassageThread();
  EXPECT_FALSE(ui.activeModal().has_value());
  EXPECT_FALSE(ui.expandedPassageThreadId().has_value());
  // Replaced or closed as any modal is, the expanded thread is collapsed just the same.
  ui.expandPassageThread(QStringLiteral("t-1"));
  ui.setActiveModal(ActiveModal::documentMap);
  EXPECT_FALSE(ui.expandedPassageThreadId().has_value());
  ui.expandPassageThread(QStringLiteral("t-1"));
  ui.setActiveModal(std::nullopt);
  EXPECT_FALSE(ui.expandedPassageThreadId().has_value());
}

TEST(UIStoreTest, EscapeClosesTheLatestOpenedSurfaceFirst) {
  UIStore ui;
  ui.setSearchPresentation(SearchPresentation::overlay);
  ui.setFindVisible(true);
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::leftSidebar);
  ui.setShowAgentPanel(true);  // closes the find bar
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::rightPanel);
  ui.setActiveModal(ActiveModal::settings);
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::modal);
  // Closing and reopening gives the study panel a newer number than the modal, so it comes first
  // although the modal has been open all the while.
  ui.setShowAgentPanel(false);
  ui.setShowAgentPanel(true);
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::rightPanel);
  ui.setFindVisible(true);  // floating find bar beside the study panel, opened last
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::leftSidebar);
  ui.setFindVisible(false);
  ui.setShowAgentPanel(false);
  // The modal was opened before both panels and never closed, so it is what remains once they are
  // gone.
  EXPECT_EQ(ui.topDismissiblePresentation(), DismissiblePresentation::modal);
}

TEST(UIStoreTest, RegionStatusText) {
  const struct {
    int pageIndex;
    QRectF rect;
    const char* expected;
  } cases[] = {
      {2, {12.7, 40.2, 300.9, 80}, "Selected region p.3 · x 12, y 40, 300×80"},
      {0, {-3.9, 0.5, 10, 10}, "Selected region p.1 · x -3, y 0, 10×10"},
      {4, {110, 60, -100, -50}, "Selected region p.5 · x 10, y 10, 100×50"},
  };
  // The page shown is the index plus one, and fractions are cut toward zero: 12.7 gives 12 and
  // -3.9 gives -3, not -4. A rectangle drawn backwards is turned round first, so x 110 with width
  // -100 becomes x 10 with width 100.
  for (const auto& c : cases) {
    const VisualRegionSelection selection{c.pageIndex, c.rect, c.rect};
    EXPECT_EQ(selection.statusText(), QString::fromUtf8(c.expected));
  }
}

// A stored choice of the wrong kind is passed over, kept in the file, and said.
TEST(UIStoreTest, AStoredChoiceOfTheWrongKindIsSaid) {
  (void)StoredPreference::takeRefusals();
  // The refusals were emptied just before this, because they are kept outside the store and other
  // tests here also store values of the wrong kind. Leftovers would change the count in the
  // headline.
  storeSettings({{"activityBarVisible", "maybe"}, {"activityBarStudyPanel", "notes"}});
  UIStore ui;
  EXPECT_TRUE(ui.activityBarVisible());
  QString headline;
  const QString said = StoredPreference::takeRefusals(&headline);
  // The two refusals may come in either order, so the text is searched for each of them, and the
  // headline below is accepted with either one first.
  EXPECT_TRUE(said.contains("activityBarVisible=maybe is not true or false")) << said.toStdString();
  EXPECT_TRUE(said.contains("activityBarStudyPanel=notes is not one of its choices")) << said.toStdString();
  // The toast's line names the first refused line, the whole sentence every one.
  EXPECT_TRUE(headline == "Preferences file: activityBarVisible is not true or false, and 1 more" ||
              headline == "Preferences file: activityBarStudyPanel is not one of its choices, and 1 more")
      << headline.toStdString();
  EXPECT_EQ(QSettings().value("activityBarVisible").toString(), "maybe");
}

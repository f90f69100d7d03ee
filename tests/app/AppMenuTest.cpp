/*
 * Two kinds of test share the helpers below. The first kind builds a real menu bar over a spy,
 * triggers its actions or sends key presses, and compares the recorded call names with literal
 * expectations. The second kind runs a real AppState on a manual clock, works it through an
 * AppStateMenuTarget and reads the outcome from the state's stores. The test for the bare "V" uses
 * both at once, so that a press handled by the menu and one handled by the key routing leave their
 * marks in different places. Recorded calls pile up in one list, so a test clears it before a step
 * it wants to see alone.
 */
#include "app/AppMenuCatalog.h"
#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/KeyRouting.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Records each operation by name (with its argument, where it has one).
class SpyTarget final : public AppMenuTarget {
 public:
  // Kept in call order. Tests compare the whole list, so an extra or repeated call fails just as a
  // missing one does.
  QStringList calls;
  // The answer to hasSelectedRegion(). While it is false, "Speak Selection or Page" is expected to
  // record speakSelectionOrPage; set to true, the same item must go to the OCR operation.
  bool regionSelected = false;
  QList<RecentDocument> library;

  void newTab() override { calls << "newTab"; }
  void quit() override { calls << "quit"; }
  void presentOpenPanel() override { calls << "presentOpenPanel"; }
  void saveCurrentDocument() override { calls << "saveCurrentDocument"; }
  void savePDFCopy() override { calls << "savePDFCopy"; }
  void closeActiveTab() override { calls << "closeActiveTab"; }
  void refreshCurrentDocument() override { calls << "refreshCurrentDocument"; }
  void requestActiveTabRename() override { calls << "requestActiveTabRename"; }
  void revealCurrentDocumentInFinder() override { calls << "revealCurrentDocumentInFinder"; }
  void startVisualRegionSelection() override { calls << "startVisualRegionSelection"; }
  void toggleSpeedReader() override { calls << "toggleSpeedReader"; }
  void toggleDocumentMap() override { calls << "toggleDocumentMap"; }
  void openFind() override { calls << "openFind"; }
  void toggleDarkMode() override { calls << "toggleDarkMode"; }
  void toggleAgentPanel() override { calls << "toggleAgentPanel"; }
  // Two menu items share this operation, so the direction is recorded as a word to tell them
  // apart.
  void cyclePanelTab(bool reverse) override { calls << (reverse ? "cyclePanelTab back" : "cyclePanelTab on"); }
  void selectNextTab() override { calls << "selectNextTab"; }
  void selectPreviousTab() override { calls << "selectPreviousTab"; }
  void nextPage() override { calls << "nextPage"; }
  void goBack() override { calls << "goBack"; }
  void goForward() override { calls << "goForward"; }
  void previousPage() override { calls << "previousPage"; }
  void zoomToFitWidth() override { calls << "zoomToFitWidth"; }
  void zoomToFitPage() override { calls << "zoomToFitPage"; }
  void zoomIn() override { calls << "zoomIn"; }
  void zoomOut() override { calls << "zoomOut"; }
  void resetZoom() override { calls << "resetZoom"; }
  void openFlashcardLibrary() override { calls << "openFlashcardLibrary"; }
  void startFlashcardReview() override { calls << "startFlashcardReview"; }
  void playCurrentPageVoice() override { calls << "playCurrentPageVoice"; }
  bool hasSelectedRegion() const override { return regionSelected; }
  void speakSelectionOrPage() override { calls << "speakSelectionOrPage"; }
  void attachSelectedRegionToCommandBar() override { calls << "attachSelectedRegionToCommandBar"; }
  void copySelectedRegionImage() override { calls << "copySelectedRegionImage"; }
  void copyOCRTextForSelectedRegion() override { calls << "copyOCRTextForSelectedRegion"; }
  void speakOCRTextForSelectedRegion() override { calls << "speakOCRTextForSelectedRegion"; }
  void readSelectedRegionWithSpeedReader() override { calls << "readSelectedRegionWithSpeedReader"; }
  void copyComments() override { calls << "copyComments"; }
  void openSettings() override { calls << "openSettings"; }
  void toggleHotkeysSheet() override { calls << "toggleHotkeysSheet"; }
  void clearAllStateFromCommand() override { calls << "clearAllStateFromCommand"; }
  // The argument follows the name after one blank, so an empty text still leaves "openOmnibar "
  // with the blank at its end.
  void openOmnibar(const QString& text) override { calls << "openOmnibar " + text; }
  void prefillCommandBar(const QString& text) override { calls << "prefill " + text; }
  // A limit below 1 counts as 1, and mid() stops at the end of the list: 20 documents with limit
  // 16 give 16, an empty library gives none.
  QList<RecentDocument> recentDocuments(int limit) const override { return library.mid(0, std::max(limit, 1)); }
  void openRecentDocument(const QString& source) override { calls << "open " + source; }
};

// One row per catalog item: its title, its shortcut as Linux shows it, and what choosing it does
// ("-" for a divider, "recent" for the submenu).
struct Row {
  // Read as UTF-8 because of the "…" in many titles. It is empty for dividers, which are skipped
  // before titles are compared.
  const char* title;
  // Empty means that the action must have no shortcut. Where a title itself names keys in
  // brackets, as in "Ask About Region (Ctrl+Shift+A)", they are only text, and this field is empty
  // too.
  const char* keys;
  // The exact entry the spy must record, blanks included: "prefill open " is the spy's "prefill "
  // followed by the template "open ".
  const char* call;
};

// Sections and rows are matched by position, so both orders must follow the catalog. Moving an
// item there means moving its row here.
const QList<QList<Row>> expectedSections = {
    {
        {"New Tab", "Ctrl+N", "newTab"},
        {"Open…", "Ctrl+O", "presentOpenPanel"},
        {"Save", "Ctrl+S", "saveCurrentDocument"},
        {"Save PDF As…", "", "savePDFCopy"},
        {"Close Tab", "Ctrl+W", "closeActiveTab"},
        {"Refresh Document", "Ctrl+R", "refreshCurrentDocument"},
        {"Rename Current Tab…", "Ctrl+Alt+R", "requestActiveTabRename"},
        {"", "", "-"},
        {"Open Recent", "", "recent"},
        {"", "", "-"},
        {"Show Current Document in File Manager", "", "revealCurrentDocumentInFinder"},
        {"Open Target…", "", "prefill open "},
        {"Jump To Page…", "", "prefill p "},
        {"", "", "-"},
        {"Select Region…", "Ctrl+Shift+R", "startVisualRegionSelection"},
    },
    {
        {"Speed Reader", "", "toggleSpeedReader"},
        {"Document Map", "Ctrl+Shift+M", "toggleDocumentMap"},
        {"Find", "Ctrl+F", "openFind"},
        {"", "", "-"},
        {"Toggle Theme", "Ctrl+Alt+T", "toggleDarkMode"},
        {"Toggle Panel", "Ctrl+\\", "toggleAgentPanel"},
        {"Previous Panel Tab", "Ctrl+[", "cyclePanelTab back"},
        {"Next Panel Tab", "Ctrl+]", "cyclePanelTab on"},
    },
    {
        {"Next Tab", "Ctrl+Shift+]", "selectNextTab"},
        {"Previous Tab", "Ctrl+Shift+[", "selectPreviousTab"},
        {"", "", "-"},
        {"Back", "Alt+Left", "goBack"},
        {"Forward", "Alt+Right", "goForward"},
        {"", "", "-"},
        {"Next Page", "Ctrl+Alt+]", "nextPage"},
        {"Previous Page", "Ctrl+Alt+[", "previousPage"},
        {"Go To Page…", "", "prefill p "},
        {"", "", "-"},
        {"Fit Width", "", "zoomToFitWidth"},
        {"Fit Page", "", "zoomToFitPage"},
        {"Zoom In", "Ctrl+=", "zoomIn"},
        {"Zoom Out", "Ctrl+-", "zoomOut"},
        {"Reset Zoom", "Ctrl+0", "resetZoom"},
    },
    {
        {"Auto-scroll…", "", "prefill autoscroll "},
        {"Voice Narration…", "", "prefill v "},
        {"Quiz…", "", "prefill quiz "},
        {"Practice…", "", "prefill practice "},
        {"Fast Quiz…", "", "prefill fastquiz "},
        {"Flashcards", "", "openFlashcardLibrary"},
        {"Flashcard Review", "", "startFlashcardReview"},
        {"Voice Panel", "V", "playCurrentPageVoice"},
        {"Speak Selection or Page", "Ctrl+Shift+S", "speakSelectionOrPage"},
    },
    {
        {"Export Markdown…", "", "prefill markdown "},
        {"Export PDF Slice…", "", "prefill slice "},
        {"", "", "-"},
        {"Select Region…", "", "startVisualRegionSelection"},
        {"Ask About Region (Ctrl+Shift+A)", "", "attachSelectedRegionToCommandBar"},
        {"Copy Selected Region Image (Ctrl+Shift+C)", "", "copySelectedRegionImage"},
        {"OCR Selected Region", "Ctrl+Shift+O", "copyOCRTextForSelectedRegion"},
        {"Speak OCR Region", "", "speakOCRTextForSelectedRegion"},
        {"Speed-Read Region (Ctrl+Shift+E)", "", "readSelectedRegionWithSpeedReader"},
        {"", "", "-"},
        {"Add Comment…", "", "prefill comment "},
        {"Export Comments", "", "copyComments"},
        {"", "", "-"},
        {"Settings", "Ctrl+,", "openSettings"},
        {"Hotkeys", "", "toggleHotkeysSheet"},
        {"Clear State", "", "clearAllStateFromCommand"},
    },
};

// A window with the menu bar over a spy; the target stays reachable through `spy`.
struct MenuWindow {
  // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
  MenuWindow() {
    auto target = std::make_unique<SpyTarget>();
    spy = target.get();
    menus = std::make_unique<AppMenuCommands>(std::move(target), *window.menuBar());
  }
  // Declared before the menus and so destroyed after them: the menu commands go while the menu bar
  // they were given still exists.
  QMainWindow window;
  // Does not own the spy. Ownership went to the AppMenuCommands, so nothing may delete it through
  // this pointer.
  SpyTarget* spy = nullptr;
  std::unique_ptr<AppMenuCommands> menus;
};

// A null menu becomes an empty list, so the catalog test reports a wrong size for that section
// instead of crashing.
QList<QAction*> entries(QMenu* menu) { return menu ? menu->actions() : QList<QAction*>{}; }
}  // namespace

// Walks the catalog, the built menus and the expected table in step, by index. The sizes are
// asserted before each loop because a shorter list would otherwise be read past its end.
TEST(AppMenu, TheMenuBarCarriesEveryCatalogEntryWithItsKeysAndOperation) {
  MenuWindow menu;
  QStringList titles;
  for (QAction* action : menu.window.menuBar()->actions()) titles << action->text();
  // The bar has six titles but the table five sections: File is not among them and is checked in
  // the next test.
  EXPECT_EQ(titles, (QStringList{"File", "Documents", "Reading", "Navigate", "Study", "Tools"}));

  const QList<const AppMenuSection*> sections = AppMenuSection::all();
  ASSERT_EQ(sections.size(), expectedSections.size());
  for (qsizetype s = 0; s < sections.size(); ++s) {
    const QList<Row>& rows = expectedSections[s];
    const QList<QAction*> actions = entries(menu.menus->menu(sections[s]->title));
    ASSERT_EQ(sections[s]->items.size(), rows.size()) << sections[s]->title.toStdString();
    ASSERT_EQ(actions.size(), rows.size()) << sections[s]->title.toStdString();
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      // Names the row in failure messages, counting from 1: the third item, with i = 2, ends in
      // "#3". Dividers have no title, so only the position can identify them.
      const std::string where = sections[s]->title.toStdString() + " #" + std::to_string(i + 1);
      QAction* action = actions[i];
      // Stands ahead of the divider branch, so it holds for every row, with no document open
      // behind the menu.
      EXPECT_TRUE(action->isEnabled()) << where;
      // The wrapper compares the characters; comparing the bare const char pointers would compare
      // addresses.
      if (QLatin1String(row.call) == QLatin1String("-")) {
        EXPECT_TRUE(action->isSeparator()) << where;
        continue;
      }
      EXPECT_EQ(sections[s]->items[i].title(), QString::fromUtf8(row.title)) << where;
      if (QLatin1String(row.call) == QLatin1String("recent")) {
        // The submenu is only checked for being there. It has no operation of its own to trigger,
        // and its contents have a separate test.
        EXPECT_NE(action->menu(), nullptr) << where;
        continue;
      }
      // The Documents "New Tab" shows its keys in its text; the File one owns them.
      const bool sharedNewTab = s == 0 && i == 0;
      // Qt shows what follows a tab in an action's text in the shortcut column. Section 0 is the
      // part before it: "New Tab\tCtrl+N" gives "New Tab", and a text without a tab is returned
      // whole.
      EXPECT_EQ(action->text().section(u'\t', 0, 0), QString::fromUtf8(row.title)) << where;
      const QString keys = sharedNewTab ? action->text().section(u'\t', 1) : action->shortcut().toString();
      EXPECT_EQ(keys, QString::fromLatin1(row.keys)) << where;
      // Cleared for each row, so the one-element comparison proves that this trigger made one call
      // and no other.
      menu.spy->calls.clear();
      action->trigger();
      EXPECT_EQ(menu.spy->calls, QStringList{QString::fromUtf8(row.call)}) << where;
    }
  }
}

TEST(AppMenu, FileGroupOpensTheCommandBarAndNewTabWorksFromBothMenus) {
  MenuWindow menu;
  const QList<QAction*> file = entries(menu.menus->menu(QStringLiteral("File")));
  QStringList texts;
  for (QAction* action : file)
    texts << (action->isSeparator() ? "-" : action->text() + " " + action->shortcut().toString());
  // Also pins the positions used below. Dividers count, so index 2 is "Open Tarnwick" and index 3
  // is "Quick Open…".
  EXPECT_EQ(texts, (QStringList{"New Tab Ctrl+N", "-", "Open Tarnwick Ctrl+P", "Quick Open… Ctrl+Shift+P", "-",
                                "Quit Ctrl+Q"}));
  file[2]->trigger();
  file[3]->trigger();
  EXPECT_EQ(menu.spy->calls, (QStringList{"openOmnibar ", "openOmnibar :open "}));

  // Ctrl+N reaches New Tab exactly once, however many menus list it.
  menu.window.show();
  // Shortcuts work only in the active window, so a key sent before activation could be lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&menu.window, hangBoundMs));
  menu.spy->calls.clear();
  QTest::keyClick(&menu.window, Qt::Key_N, Qt::ControlModifier);
  // Qt treats a key sequence held by two enabled actions of one window as ambiguous and triggers
  // neither, so a second owner of Ctrl+N would leave this list empty.
  EXPECT_EQ(menu.spy->calls, QStringList{"newTab"});
  menu.spy->calls.clear();
  // Chosen by hand, the Documents entry must still work although it does not own the keys.
  entries(menu.menus->menu(QStringLiteral("Documents"))).first()->trigger();
  EXPECT_EQ(menu.spy->calls, QStringList{"newTab"});
  // Ctrl+Q goes to the target, which settles unsaved edits before anything ends.
  menu.spy->calls.clear();
  QTest::keyClick(&menu.window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(menu.spy->calls, QStringList{"quit"});
}

TEST(AppMenu, SpeakSelectionOrPageSpeaksASelectedRegion) {
  MenuWindow menu;
  QAction* speak = entries(menu.menus->menu(QStringLiteral("Study"))).last();
  // Set after the menu was built, so the menu has to ask for the region when the item is chosen,
  // not when it is created.
  menu.spy->regionSelected = true;
  speak->trigger();
  EXPECT_EQ(menu.spy->calls, QStringList{"speakOCRTextForSelectedRegion"});
}

TEST(AppMenu, OpenRecentIsReadAfreshWithAtMostSixteenEntries) {
  MenuWindow menu;
  QMenu* recent = nullptr;
  for (QAction* action : entries(menu.menus->menu(QStringLiteral("Documents")))) {
    // Finds the submenu by its being one, not by its title, and would take the last if the menu
    // ever had several.
    if (action->menu()) recent = action->menu();
  }
  ASSERT_NE(recent, nullptr);
  // Qt sends this signal just before a menu appears. Sending it by hand fills the rows without
  // opening a popup.
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 1);
  EXPECT_EQ(recent->actions().first()->text(), "No Recent Documents");
  EXPECT_FALSE(recent->actions().first()->isEnabled()) << "a line, not a command";

  // Four more than the limit. Counting from 1 makes each document's number match the number its
  // row should show.
  for (int i = 1; i <= 20; ++i) {
    menu.spy->library.append({QStringLiteral("Doc %1").arg(i), QStringLiteral("/docs/%1.pdf").arg(i)});
  }
  emit recent->aboutToShow();
  const QList<QAction*> rows = recent->actions();
  // Also proves that the old "No Recent Documents" line was removed, since 16 documents and that
  // line would make 17 rows.
  ASSERT_EQ(rows.size(), 16);
  EXPECT_EQ(rows.first()->text(), "1. Doc 1");
  EXPECT_EQ(rows.last()->text(), "16. Doc 16");
  // Index 2 is the row "3. Doc 3". It must open by the document's path, not by its title.
  rows[2]->trigger();
  EXPECT_EQ(menu.spy->calls, QStringList{"open /docs/3.pdf"});
}

// Runs the menu operations against a real state instead of the spy.
class AppMenuStateTest : public ManualClockTest {
 protected:
  // The state is built on the inherited clock, so the base fixture is set up first.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    menuTarget = std::make_unique<AppStateMenuTarget>(*state);
  }
  // Undoes SetUp in reverse: the target was built on the state and has to go before it, and both
  // go before the base fixture.
  void TearDown() override {
    menuTarget.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<AppStateMenuTarget> menuTarget;
};

// Takes text through the input method, as a web page's focused editable element does, and leaves
// shortcut overrides alone, unlike a line edit.
class TypedSurface : public QWidget {
 public:
  explicit TypedSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Answering yes to Qt::ImEnabled is what marks this widget as one that takes text; other
  // questions keep the base class's answers.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    return query == Qt::ImEnabled ? QVariant(true) : QWidget::inputMethodQuery(query);
  }
  QString typed;

 protected:
  // The base class is not called, as it would ignore the event and let it travel on to the parent
  // widget.
  void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
};

// The menu's bare "V" against the window's key routing: a focused text input types the letter and
// no voice panel opens, by the key map or by the menu; elsewhere the key map's "v" opens the panel,
// and the menu's shortcut does not fire as well.
TEST_F(AppMenuStateTest, BareVGoesToAFocusedTextFieldAndToVoicePanelElsewhere) {
  setUpKeyRouting(*state);
  state->installHotkeyMonitors();
  // This menu reports to the spy and not to the state. A panel opened by the key map therefore
  // shows in the state's voice store, while a shortcut fired by the menu shows in the spy's calls.
  MenuWindow menu;
  auto* central = new QWidget(&menu.window);
  auto* find = new QLineEdit(central);
  auto* page = new TypedSurface(central);
  // There is no layout, so the widgets are placed by hand, one below the other.
  page->setGeometry(0, 40, 100, 30);
  auto* other = new QWidget(central);
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 80, 100, 30);
  menu.window.setCentralWidget(central);
  menu.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&menu.window, hangBoundMs));

  find->setFocus();
  QTest::keyClick(find, Qt::Key_V);
  EXPECT_EQ(find->text(), "v");
  page->setFocus();
  // The line edit claims a letter by accepting Qt's shortcut override. This widget does not, so it
  // covers text inputs that can be known only by their input method answer.
  QTest::keyClick(page, Qt::Key_V);
  EXPECT_EQ(page->typed, "v");
  // Checked once after both presses, as either one would have left a trace in the spy or the voice
  // store.
  EXPECT_TRUE(menu.spy->calls.isEmpty());
  EXPECT_FALSE(state->voiceStore->visible());

  other->setFocus();
  QTest::keyClick(other, Qt::Key_V);
  EXPECT_TRUE(state->voiceStore->visible());
  EXPECT_TRUE(menu.spy->calls.isEmpty()) << "one press, one action";
}

TEST_F(AppMenuStateTest, CloseTabWithoutATabDoesNothingAndSaysNothing) {
  // The history length and the current line are both noted, because a message could change one
  // without the other.
  const qsizetype events = state->statusStore->events().size();
  const QString current = state->statusStore->current();
  // Index 4 is "Close Tab", counting from "New Tab" at 0. std::get throws if the item there is of
  // another kind, so a reordered section may fail here rather than at the checks.
  std::get<AppMenuItem::Action>(AppMenuSection::documents().items[4].kind).perform(*menuTarget);
  EXPECT_EQ(state->statusStore->events().size(), events);
  EXPECT_EQ(state->statusStore->current(), current);

  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Open.pdf"));
  PdfFixtureWriter writer;
  // One default page, enough for a file that opens as a document.
  writer.pages = {PdfFixtureWriter::Page{}};
  writer.write(path);
  state->openTarget(path);
  ASSERT_EQ(state->documents->tabs().size(), 1);
  // With a tab present the same operation does close it, so the silence above comes from there
  // being no tab.
  menuTarget->closeActiveTab();
  EXPECT_TRUE(state->documents->tabs().isEmpty());
}

TEST_F(AppMenuStateTest, FindAlwaysOpensTheOverlay) {
  // Starts from the sidebar and another tab, so that the checks below see real changes and not
  // values that were already right.
  state->ui->setSearchPresentation(SearchPresentation::sidebar);
  state->ui->setLeftSidebarTab(LeftSidebarTab::outline);
  // Focus requests are counted, so the test compares with the number before the call, not with a
  // fixed one.
  const int focusRequest = state->ui->findBarFocusRequest();
  menuTarget->openFind();
  EXPECT_EQ(state->ui->searchPresentation(), SearchPresentation::overlay);
  // The sidebar moves to its search tab as well, even though the search is shown in the overlay.
  EXPECT_EQ(state->ui->leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_TRUE(state->ui->findVisible());
  EXPECT_EQ(state->ui->findBarFocusRequest(), focusRequest + 1);
  EXPECT_EQ(state->statusStore->current(), "Find");
  EXPECT_EQ(state->statusStore->events().first().message, "Find");
}

TEST_F(AppMenuStateTest, SettingsRereadsTheFileEachTime) {
  // Replaces the whole file with one setting. The file is closed when the lambda returns, so the
  // text is on disk before openSettings reads it. A failed ASSERT leaves only the lambda; the test
  // itself goes on to the model checks.
  const auto writeModel = [](const char* model) {
    QDir().mkpath(SettingsStore::settingsFolderPath());
    QFile file(SettingsStore::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("GEMINI_MODEL=") + model + "\n");
  };
  writeModel("first-model");
  menuTarget->openSettings();
  EXPECT_EQ(state->settings->geminiModel(), "first-model");
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
  EXPECT_EQ(state->statusStore->current(), "Settings");
  EXPECT_EQ(state->statusStore->events().first().message, "Settings");

  // Closed again so that the second call has to open the settings itself; left open, the last
  // check would prove nothing.
  state->ui->setActiveModal(std::nullopt);
  writeModel("second-model");
  menuTarget->openSettings();
  EXPECT_EQ(state->settings->geminiModel(), "second-model");
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
}

TEST_F(AppMenuStateTest, CommandTemplatesAndTheOmnibarFocusTheCommandBar) {
  struct Case {
    std::function<void()> choose;
    QString text;
  };
  const QList<Case> cases = {
      {[&] { menuTarget->prefillCommandBar(QStringLiteral("open ")); }, QStringLiteral(":open ")},
      {[&] { menuTarget->prefillCommandBar(QStringLiteral(":p ")); }, QStringLiteral(":p ")},  // no second colon
      {[&] { menuTarget->openOmnibar(QStringLiteral(":open ")); }, QStringLiteral(":open ")},  // Quick Open…
      {[&] { menuTarget->openOmnibar({}); }, QString()},                                       // Open Tarnwick
  };
  for (const Case& c : cases) {
    // Wrong text and a hidden bar before each case. Without the stale text, the case that expects
    // an empty command would pass even if nothing had been set.
    state->setCommandText(QStringLiteral("stale"));
    state->ui->setOmnibarVisible(false);
    const int focusRequest = state->ui->commandBarFocusRequest();
    c.choose();
    EXPECT_EQ(state->commandText(), c.text);
    EXPECT_TRUE(state->ui->omnibarVisible());
    EXPECT_EQ(state->ui->commandBarFocusRequest(), focusRequest + 1) << c.text.toStdString();
  }
}

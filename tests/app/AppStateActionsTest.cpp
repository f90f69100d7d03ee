/*
 * Runs AppState's own operations directly and checks what they leave in the stores, the status
 * line, the clipboard, the disk and real windows. Every test gets a fresh state on a manual clock
 * from the fixture. Opening a document is awaited, and renaming a tab happens on a later turn of
 * the event loop, so that test has to run the loop before it looks at the result. The appearance,
 * the clipboard and the application's style are shared by the whole process, which is why the
 * appearance and the style are put back afterwards.
 */
#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/MainWindow.h"
#include "app/views/Theme.h"
#include "app/views/WindowChromeInstaller.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/desktop/FileManager.h"
#include "support/FakeFileManager.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/views/TopBarView.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
class AppStateActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
  }
  void TearDown() override {
    state.reset();
    // The tests switch the appearance; the rest of the suite starts dark as the application does.
    Palette::setAppearance(Appearance::dark);
    ManualClockTest::TearDown();
  }

  QString status() const { return state->statusStore->current(); }
  // An empty history gives an empty string, as first() must not be called on an empty list. The
  // first entry is taken as the newest.
  QString newestEvent() const {
    return state->statusStore->events().isEmpty() ? QString() : state->statusStore->events().first().message;
  }

  // Makes a file below the test's home folder, with any folders in between, and returns its full
  // path. The content is plain text whatever the extension, so a ".pdf" made here serves only
  // tests that need the file to exist. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  static QString writeFile(const QString& relative) {
    const QString path = QDir(TestEnvironment::home()).filePath(relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Text.\n");
    return path;
  }

  std::unique_ptr<AppState> state;
};
}  // namespace

TEST_F(AppStateActionsTest, NewTabOpensTheRecentLibraryAndClosesItAgain) {
  state->newTab();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary);
  EXPECT_EQ(status(), "New tab");
  EXPECT_EQ(newestEvent(), "New tab") << "reported in the history too";
  // The second call finds the recent library open and closes it. Only that modal is toggled off
  // this way; with the settings open, as below, the library replaces them.
  state->newTab();
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(status(), "Closed recent library");

  // Over another modal, New Tab takes its place.
  state->ui->setActiveModal(ActiveModal::settings);
  state->newTab();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary);
}

TEST_F(AppStateActionsTest, TogglesOpenAndCloseTheirModalOrPanelWithTheirMessages) {
  const struct {
    const char* name;
    std::function<void(AppState&)> toggle;
    std::function<bool(const UIStore&)> open;
    const char* opened;
    const char* closed;
  } cases[] = {
      {"document map", [](AppState& s) { s.toggleDocumentMap(); },
       [](const UIStore& ui) { return ui.activeModal() == ActiveModal::documentMap; }, "Document map",
       "Closed document map"},
      {"hotkeys", [](AppState& s) { s.toggleHotkeysSheet(); },
       [](const UIStore& ui) { return ui.activeModal() == ActiveModal::hotkeys; }, "Hotkeys", "Closed hotkeys"},
      {"study panel", [](AppState& s) { s.toggleAgentPanel(); }, [](const UIStore& ui) { return ui.showAgentPanel(); },
       "Panel shown", "Panel hidden"},
  };
  // Each case ends closed, so the next one starts with no modal left over. The first toggle must
  // open, which means that a new state starts with the panel hidden.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.toggle(*state);
    EXPECT_TRUE(c.open(*state->ui));
    EXPECT_EQ(status(), c.opened);
    c.toggle(*state);
    EXPECT_FALSE(c.open(*state->ui));
    EXPECT_EQ(status(), c.closed);
  }
}

TEST_F(AppStateActionsTest, RenameRequestsNeedAShownTabAndAreNewEachTime) {
  state->requestActiveTabRename();
  EXPECT_EQ(status(), "No tab to rename");
  // A refused request must leave nothing behind that a tab could pick up later.
  EXPECT_EQ(state->documents->tabRenameRequest(), std::nullopt);

  DocumentTabState tab;
  tab.title = "Notes";
  state->documents->setTabs({tab});
  // Having the tab in the list is not enough; the rename is for the active tab, so its id has to
  // be set too.
  state->documents->setActiveTabId(tab.id);
  state->requestActiveTabRename();
  ASSERT_TRUE(state->documents->tabRenameRequest());
  EXPECT_EQ(state->documents->tabRenameRequest()->tabId, tab.id);
  // Both requests name the same tab, so only the nonce can show that the second is a new one.
  const QUuid first = state->documents->tabRenameRequest()->nonce;
  state->requestActiveTabRename();
  EXPECT_NE(state->documents->tabRenameRequest()->nonce, first);
}

TEST_F(AppStateActionsTest, RenamingRunsOnALaterTurnAndNotAtAllOnceTheStateIsGone) {
  const QString path = writeFile("draft.txt");
  // Opening is a coroutine; waitFor keeps the event loop running until it has finished.
  QCoro::waitFor(state->documentController->open(path, state->documentRuntime()));
  ASSERT_EQ(state->documents->tabs().size(), 1);
  const QUuid id = state->documents->tabs().first().id;

  state->renameTab(id, "kept");
  // Destroys the state while the rename is still waiting for its turn. The two processEvents calls
  // then give it the chance to run if it had survived.
  state.reset();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(QFile::exists(path));
  // The new title has no extension and the file keeps its own: "kept" would have become kept.txt,
  // as "final" becomes final.txt below.
  EXPECT_FALSE(QFile::exists(QDir(TestEnvironment::home()).filePath("kept.txt")));

  state = std::make_unique<AppState>(clock, [](const QString&) {});
  QCoro::waitFor(state->documentController->open(path, state->documentRuntime()));
  const QUuid reopened = state->documents->tabs().first().id;
  state->renameTab(reopened, "final");
  EXPECT_TRUE(QFile::exists(path)) << "not inside the call";
  const QString renamed = QDir(TestEnvironment::home()).filePath("final.txt");
  // Waits for the tab to take the new path, then checks the disk, so both sides of the rename are
  // covered.
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().first().source == renamed; }));
  EXPECT_TRUE(QFile::exists(renamed));
}

TEST_F(AppStateActionsTest, AWebPageIsNotRevealedAndItsAddressIsCopiedAsItIs) {
  // Passed to nothing, yet it gathers what the state reveals, so it must exist before the first
  // call and live to the end of the test.
  FakeFileManager files;
  const QString address = QStringLiteral("https://example.org/a%20story?page=2");
  // The blanks and the line break around the address must be trimmed, while the "%20" inside must
  // stay as it is.
  state->documents->setCurrentDocumentSource(QStringLiteral("  ") + address + QStringLiteral("\n"));
  state->revealCurrentDocumentInFinder();
  EXPECT_EQ(status(), "Current document is not a local file");
  EXPECT_TRUE(files.shown.isEmpty());
  state->copyCurrentDocumentPath();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
  EXPECT_EQ(status(), "Copied path · " + address);
}

TEST_F(AppStateActionsTest, ALocalPathIsRevealedAndCopiedInItsStandardForm) {
  FakeFileManager files;
  const QString path = writeFile("My Books/Deep Work.pdf");
  const QString home = TestEnvironment::home();
  // Two spellings of one file. The first has outer blanks, a ".." step and a "." step, and must be
  // reduced to the plain path that writeFile returned.
  const struct {
    const char* name;
    QString source;
  } cases[] = {
      {"plain path with blanks", "  " + home + "/My Books/../My Books/./Deep Work.pdf \n"},
      {"file URL", QUrl::fromLocalFile(path).toString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.shown.clear();
    state->documents->setCurrentDocumentSource(c.source);
    state->revealCurrentDocumentInFinder();
    EXPECT_EQ(status(), "Revealed Deep Work.pdf in File Manager");
    // One reveal of one file, given as an encoded URL: the blanks in "My Books/Deep Work.pdf"
    // appear as "%20".
    EXPECT_EQ(files.shown, (QList<QStringList>{{QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())}}));
    state->copyCurrentDocumentPath();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    EXPECT_EQ(status(), "Copied path · " + path);
  }

  files.shown.clear();
  // Same folder but no such file. The message gives the trimmed path in full, and the file manager
  // must not be asked.
  state->documents->setCurrentDocumentSource(" " + home + "/My Books/Shallow Work.pdf ");
  state->revealCurrentDocumentInFinder();
  EXPECT_EQ(status(), "File not found: " + home + "/My Books/Shallow Work.pdf");
  EXPECT_TRUE(files.shown.isEmpty());

  state->documents->setCurrentDocumentSource("   ");
  // The clipboard still holds a path from the cases above. The marker proves that a refused copy
  // leaves it alone.
  QGuiApplication::clipboard()->setText("untouched");
  state->revealCurrentDocumentInFinder();
  EXPECT_EQ(status(), "No document open");
  state->copyCurrentDocumentPath();
  EXPECT_EQ(status(), "No document open");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
}

TEST_F(AppStateActionsTest, ACommandWithOrWithoutItsColonFillsTheCommandBarAlike) {
  const int requests = state->ui->commandBarFocusRequest();
  // The colon is added only when it is missing, so both spellings end as ":quiz 3-5" and never as
  // "::quiz 3-5".
  state->prefillCommandBar("quiz 3-5");
  EXPECT_EQ(state->commandText(), ":quiz 3-5");
  state->prefillCommandBar(":quiz 3-5");
  EXPECT_EQ(state->commandText(), ":quiz 3-5");
  EXPECT_TRUE(state->ui->omnibarVisible());
  EXPECT_EQ(state->ui->commandBarFocusRequest(), requests + 2) << "the bar is asked for the focus each time";

  // Unlike the prefill, this adds no colon: an empty text stays empty instead of becoming ":".
  state->openOmnibar("");
  EXPECT_EQ(state->commandText(), "") << "the omnibar opens on exactly the text given";
  EXPECT_EQ(state->ui->commandBarFocusRequest(), requests + 3);
}

TEST_F(AppStateActionsTest, RecentLibraryItemsAreTheNewestUpToTheLimitAndAtLeastOne) {
  QList<LibraryItem> items;
  for (int i = 0; i < 5; ++i) items << LibraryItem::make(QString::number(i), QStringLiteral("/d/%1.pdf").arg(i));
  state->documents->setLibraryItems(items);
  // Pairs of limit and expected count for five items: 0 and -4 are raised to 1, and 12 stops at
  // the 5 there are.
  const std::pair<int, int> cases[] = {{3, 3}, {0, 1}, {-4, 1}, {5, 5}, {12, 5}};
  for (const auto& [limit, count] : cases) {
    const QList<LibraryItem> recent = state->recentLibraryItems(limit);
    EXPECT_EQ(recent, items.mid(0, count)) << limit;
  }
}

TEST_F(AppStateActionsTest, WindowChromeGivesEachMainWindowOneTopBarAndPaintsItsBackground) {
  // The application's look, put back for the tests after this one.
  struct Restore {
    // The members read the current look when the object is created, and the destructor puts it
    // back however the test ends. Being the first local, it is destroyed last, after the windows.
    QPalette palette = qApp->palette();
    QString styleSheet = qApp->styleSheet();
    QFont font = qApp->font();
    ~Restore() {
      qApp->setStyleSheet(styleSheet);
      qApp->setPalette(palette);
      qApp->setFont(font);
    }
  } restore;
  state->uiController->setAppearanceHandler([](Appearance appearance) { Theme::apply(*qApp, appearance); });
  state->configureWindowChrome();  // before any window: only the appearance

  MainWindow window(*state->statusStore);
  // The dialog and the tool are top-level widgets too, but not main windows, so they must get no
  // top bar.
  QDialog dialog;
  QWidget tool(nullptr, Qt::Tool);
  state->setWindowChrome(windowChromeInstaller(*state));
  // Called twice on purpose: the second run must find the bar already there and not add another.
  state->configureWindowChrome();
  state->configureWindowChrome();
  EXPECT_EQ(window.findChildren<TopBarView*>().size(), 1);
  EXPECT_EQ(window.topBar(), window.findChild<TopBarView*>());
  EXPECT_TRUE(dialog.findChildren<TopBarView*>().isEmpty());
  EXPECT_TRUE(tool.findChildren<TopBarView*>().isEmpty());
  EXPECT_EQ(state->titlebarHostingViews().size(), 1);

  const std::pair<bool, const char*> cases[] = {{true, "#15130e"}, {false, "#d9d3c8"}};
  for (const auto& [dark, background] : cases) {
    // The test changes only the setting here; the palette is checked after configureWindowChrome
    // has run again.
    state->ui->setIsDarkMode(dark);
    state->configureWindowChrome();
    EXPECT_EQ(Palette::appearance(), dark ? Appearance::dark : Appearance::light);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(background)) << background;
    EXPECT_EQ(window.findChildren<TopBarView*>().size(), 1);
  }
}

TEST_F(AppStateActionsTest, TheWindowShowsTheHomeInPlaceOfTheDocumentsWhileNothingIsOpen) {
  MainWindow window(*state->statusStore);
  QLabel documents("documents");
  QLabel home("home");
  window.setDocumentView(&documents);
  window.setHomeView(&home);
  // Called once. Every later change of the state must reach the window without a further call.
  window.followHome(*state);
  // A child widget counts as visible only inside a shown window, so the checks below need this.
  window.show();
  EXPECT_TRUE(window.homeShown());
  EXPECT_TRUE(home.isVisible());
  EXPECT_FALSE(documents.isVisible());

  // Three conditions hide the home, each tried alone: a document being opened, a workspace being
  // restored and a tab in the list.
  state->documents->beginOpeningDocument();
  EXPECT_FALSE(window.homeShown()) << "a document is on its way";
  EXPECT_TRUE(documents.isVisible());
  state->documents->endOpeningDocument();
  state->setWorkspaceRestoreInProgress(true);
  EXPECT_FALSE(window.homeShown());
  state->setWorkspaceRestoreInProgress(false);
  EXPECT_TRUE(window.homeShown());
  DocumentTabState tab;
  // One tab is enough; no active tab has been set.
  state->documents->setTabs({tab});
  EXPECT_FALSE(window.homeShown());
  EXPECT_FALSE(home.isVisible());
  // The labels are locals declared after the window and die before it, so they are taken out while
  // they still exist.
  window.setHomeView(nullptr);
  window.setDocumentView(nullptr);
}

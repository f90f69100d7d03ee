/*
 * Drives the recent-and-library modal as a user would, with key presses and mouse clicks, and
 * checks what it lists, what its labels say and what it opens. The window store and settings come
 * from a real application state, while recent pages and document actions are the fixture's own.
 * Library files are written to the test home and scanned for real unless a test holds the scan
 * open. A test sets its options first, then calls show(), which builds the modal and settles it;
 * later changes that load or scan need settle() again.
 */
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "workspaces/views/RecentLibraryModalView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The modal over a real application state's window store and settings, with a recent table and
// document actions of the test's own.
class RecentLibraryModalViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    // Set as it would be with the modal on screen, so that a test can see it being cleared.
    state->ui->setActiveModal(ActiveModal::recentLibrary);
    library = QDir(TestEnvironment::home()).filePath(QStringLiteral("papers"));
    writeFile(QStringLiteral("papers/Beta notes.md"));
    // Written second, so never older than the notes: it comes first.
    writeFile(QStringLiteral("papers/ml/Alpha.pdf"));
    state->settings->setLibraryDirectories({library});
  }
  void TearDown() override {
    // The modal goes first because its environment holds plain pointers to the state's window
    // store and settings.
    modal.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  void writeFile(const QString& relative) {
    const QString path = QDir(TestEnvironment::home()).filePath(relative);
    // Creates missing parents too, such as papers/ml for Alpha.pdf.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }

  RecentLibraryEnvironment environment() {
    RecentLibraryEnvironment environment;
    environment.ui = state->ui.get();
    environment.settings = state->settings.get();
    // Captures the fixture, so recentCount is read at each page request and not fixed when the
    // modal is built.
    environment.loadRecentPage = [this](int limit, int offset) {
      offsetsAsked << offset;
      QList<LibraryItem> items;
      for (int i = offset; i < std::min(recentCount, offset + limit); ++i) {
        items << LibraryItem::make(QStringLiteral("Recent %1").arg(i), QStringLiteral("/recent/%1.txt").arg(i));
      }
      return items;
    };
    environment.openTarget = [this](const QString& target) {
      opened << target;
      // Sampled inside the callback, because only here can the order be seen: once the click or
      // key press is over, the modal is clear whichever came first.
      modalWasClear = !state->ui->activeModal().has_value();
    };
    environment.presentOpenPanel = [this] {
      ++panelsShown;
      modalWasClear = !state->ui->activeModal().has_value();
    };
    // Read once, when show() builds the environment, so a test must set holdScans before that.
    // Otherwise runScan keeps its default and the library folder is really scanned.
    if (holdScans) {
      environment.runScan = [this](QList<QUrl>) {
        // Each scan replaces the promise, so an unchanged pointer proves that no new scan was
        // started.
        scan = std::make_shared<QPromise<QList<QuickOpenDocument>>>();
        scan->start();
        return scan->future();
      };
    }
    return environment;
  }

  RecentLibraryModalView& show() {
    // Replaces any modal from an earlier show(), so a test can call this in a loop.
    modal = std::make_unique<RecentLibraryModalView>(environment());
    modal->show();
    // Keyboard focus goes to a widget in the active window, which the focus checks and typed keys
    // rely on.
    QApplication::setActiveWindow(modal.get());
    settle();
    return *modal;
  }
  // Lets the page wait, the scan and the list's checks run.
  void settle() {
    // Pool work and events feed each other: a finished scan reports through the event loop, and
    // handling that can start more work. One pass could stop halfway, so the two alternate ten
    // times. A held scan does not block this, as it never enters the thread pool.
    for (int i = 0; i < 10; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }
  QStringList shownTitles() const {
    QStringList titles;
    for (const auto& document : modal->listModel()->documents()) titles << document.displayTitle;
    return titles;
  }
  bool firstRowHighlighted() const {
    return modal->listModel()->index(0).data(RecentLibraryListModel::highlightedRole).toBool();
  }
  void type(const QString& text) {
    QTest::keyClicks(modal->searchField(), text);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<AppState> state;
  QString library;
  // Fewer than a page of 40, so by default the first read also ends the paging.
  int recentCount = 2;
  bool holdScans = false;
  std::shared_ptr<QPromise<QList<QuickOpenDocument>>> scan;
  QList<int> offsetsAsked;
  QStringList opened;
  int panelsShown = 0;
  // Whether the modal was already cleared when the document action ran.
  std::optional<bool> modalWasClear;
  std::unique_ptr<RecentLibraryModalView> modal;
};
}  // namespace

TEST_F(RecentLibraryModalViewTest, OpensFocusedWithRecentThenLibraryDocumentsAndTheSummary) {
  show();
  EXPECT_TRUE(modal->searchField()->hasFocus());
  EXPECT_EQ(shownTitles(), QStringList({"Recent 0", "Recent 1", "Alpha", "Beta notes"}));
  EXPECT_EQ(modal->countLabel()->text(), "4 documents");
  EXPECT_EQ(modal->footerLabel()->text(), "2 documents indexed across 1 folder");
  EXPECT_FALSE(modal->listModel()->hasProgressRow()) << "a short first page ends the paging";
  EXPECT_FALSE(firstRowHighlighted());
  EXPECT_FALSE(modal->clearButton()->isVisibleTo(modal.get()));
  EXPECT_EQ(modal->searchField()->placeholderText(), "Filter by title, filename, or folder…");
}

TEST_F(RecentLibraryModalViewTest, TypingFiltersHighlightsTheFirstRowAndTheClearButtonUndoesIt) {
  show();
  // The words match in different places: "ml" is the folder and "alp" the start of the file name.
  // Beta notes.md lies directly in papers and drops out.
  type(QStringLiteral("ml alp"));
  EXPECT_EQ(shownTitles(), QStringList({"Alpha"}));
  EXPECT_EQ(modal->countLabel()->text(), "1 document");
  EXPECT_TRUE(firstRowHighlighted());
  ASSERT_TRUE(modal->clearButton()->isVisibleTo(modal.get()));

  QTest::mouseClick(modal->clearButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(modal->searchField()->text().isEmpty());
  EXPECT_EQ(modal->countLabel()->text(), "4 documents");
  EXPECT_FALSE(firstRowHighlighted());
  EXPECT_FALSE(modal->clearButton()->isVisibleTo(modal.get()));

  type(QStringLiteral("nothing like it"));
  EXPECT_EQ(modal->countLabel()->text(), "0 documents");
  ASSERT_NE(modal->emptyState(), nullptr);
  EXPECT_EQ(modal->emptyTitle(), "No matching documents");
  EXPECT_EQ(modal->emptyLine(), "Try a title, author, filename, or folder name.");
}

TEST_F(RecentLibraryModalViewTest, ReturnOpensTheFirstMatchAfterClearingTheModal) {
  const struct {
    QString query;
    // With no query the first row is the newest recent document; with "beta" only the library file
    // is left.
    QString expected;
  } cases[] = {{"", "/recent/0.txt"}, {"beta", QDir(library).filePath("Beta notes.md")}};
  for (const auto& c : cases) {
    // The pass before cleared the modal by opening a document, so it is set again for each case.
    state->ui->setActiveModal(ActiveModal::recentLibrary);
    opened.clear();
    show();
    type(c.query);
    QTest::keyClick(modal->searchField(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({c.expected})) << c.query.toStdString();
    EXPECT_EQ(modalWasClear, true) << c.query.toStdString();
  }
}

TEST_F(RecentLibraryModalViewTest, ReturnOnAnEmptyListKeepsTheModal) {
  show();
  type(QStringLiteral("zzz"));
  QTest::keyClick(modal->searchField(), Qt::Key_Return);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary);
}

TEST_F(RecentLibraryModalViewTest, ClickingARowOpensItsDocument) {
  show();
  // Two recent documents and Alpha come first, so row 3 is Beta notes. visualRect() uses viewport
  // coordinates, which is why the click below goes to the viewport and not to the list.
  const QRect row = modal->list()->visualRect(modal->listModel()->index(3));
  QTest::mouseClick(modal->list()->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(opened, QStringList({QDir(library).filePath("Beta notes.md")}));
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
}

TEST_F(RecentLibraryModalViewTest, RecentPagesArriveWhenTheProgressRowScrollsIntoViewButNeverInTheLibraryScope) {
  // More than one page, so the first read of 40 is full and the progress row stays.
  recentCount = 100;
  show();
  EXPECT_EQ(offsetsAsked, QList<int>({0}));
  EXPECT_TRUE(modal->listModel()->hasProgressRow());

  QuickOpenScopeControl* scopes = modal->scopeControl();
  // The scope control is one widget, so the click has to be aimed at the middle of the wanted
  // segment.
  QTest::mouseClick(scopes, Qt::LeftButton, {}, scopes->segmentRect(QuickOpenScope::library).center());
  QCoreApplication::processEvents();
  EXPECT_EQ(modal->session().scope(), QuickOpenScope::library);
  EXPECT_FALSE(modal->listModel()->hasProgressRow());
  EXPECT_EQ(shownTitles(), QStringList({"Alpha", "Beta notes"}));

  QTest::mouseClick(scopes, Qt::LeftButton, {}, scopes->segmentRect(QuickOpenScope::recent).center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(modal->listModel()->hasProgressRow());
  modal->list()->scrollToBottom();
  settle();
  // One scroll brings one page. The 40 new rows push the progress row out of view again, so
  // settling does not go on to offset 80.
  EXPECT_EQ(offsetsAsked, QList<int>({0, 40}));
  EXPECT_EQ(modal->session().loadedRecentDocuments().size(), 80);
}

TEST_F(RecentLibraryModalViewTest, RefreshIsDisabledWhileAScanRunsAndTheFooterListsTheFolders) {
  const QString second = QDir(TestEnvironment::home()).filePath(QStringLiteral("books"));
  state->settings->setLibraryDirectories({library, second});
  holdScans = true;
  show();
  ASSERT_TRUE(scan);
  EXPECT_EQ(modal->refreshButton()->text(), "Scanning…");
  EXPECT_FALSE(modal->refreshButton()->isEnabled());
  // While scanning, the footer names the folders, with the home directory shortened to ~. The
  // document count returns when the scan ends.
  EXPECT_EQ(modal->footerLabel()->text(), "~/papers · ~/books");
  EXPECT_EQ(modal->emptyState(), nullptr) << "the recent documents are listed meanwhile";

  QTest::mouseClick(modal->refreshButton(), Qt::LeftButton);
  const auto first = scan;
  modal->session().scanLibrary();
  EXPECT_EQ(scan, first) << "no second scan";

  scan->addResult(QList<QuickOpenDocument>());
  scan->finish();
  settle();
  EXPECT_EQ(modal->refreshButton()->text(), "Refresh");
  EXPECT_TRUE(modal->refreshButton()->isEnabled());
  // The count covers the folders in the settings, not those that held documents: an empty result
  // still says 2 folders.
  EXPECT_EQ(modal->footerLabel()->text(), "0 documents indexed across 2 folders");
}

TEST_F(RecentLibraryModalViewTest, EmptyStatesTellScanningFromNothingFound) {
  // With no recent documents and the scan held open, nothing can be listed, which is what brings
  // up the empty state.
  recentCount = 0;
  holdScans = true;
  show();
  ASSERT_NE(modal->emptyState(), nullptr);
  EXPECT_EQ(modal->emptyTitle(), "Scanning your library…");
  EXPECT_EQ(modal->emptyLine(), "Choose a Library Folder in Settings, such as ~/papers.");
  scan->addResult(QList<QuickOpenDocument>());
  scan->finish();
  settle();
  EXPECT_EQ(modal->emptyTitle(), "No documents found");
}

TEST_F(RecentLibraryModalViewTest, BrowseAndCloseClearTheModalBeforeAnythingElse) {
  show();
  QTest::mouseClick(modal->browseButton(), Qt::LeftButton);
  EXPECT_EQ(panelsShown, 1);
  EXPECT_EQ(modalWasClear, true);

  state->ui->setActiveModal(ActiveModal::recentLibrary);
  QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
}

TEST_F(RecentLibraryModalViewTest, ChangingTheLibraryFoldersWhileOpenStartsOverFromTheFirstPage) {
  recentCount = 100;
  show();
  modal->session().loadMoreRecentDocuments();
  settle();
  // Two pages of 40 are loaded, so starting over can be told from simply carrying on at offset 80.
  ASSERT_EQ(modal->session().recentOffset(), 80);
  offsetsAsked.clear();

  const QString other = QDir(TestEnvironment::home()).filePath(QStringLiteral("other"));
  // The folder exists but is empty, so the new scan ends with 0 documents in 1 folder.
  QDir().mkpath(other);
  state->settings->setLibraryDirectories({other});
  // Checked before settling: the focus must be in the search field as soon as the setting has
  // changed.
  EXPECT_TRUE(modal->searchField()->hasFocus());
  settle();
  // The default of -1 makes a missing read fail the comparison instead of indexing an empty list.
  EXPECT_EQ(offsetsAsked.value(0, -1), 0);
  EXPECT_EQ(modal->session().loadedRecentDocuments().first().target, "/recent/0.txt");
  EXPECT_EQ(modal->footerLabel()->text(), "0 documents indexed across 1 folder");
}

TEST_F(RecentLibraryModalViewTest, TheRootWindowSlotMakesTheModalOverTheApplication) {
  auto owned = std::make_unique<FakeFilePanels>();
  // The state takes ownership below; this plain pointer is kept to read the recorded requests and
  // is good only while the state keeps the panels.
  FakeFilePanels* panels = owned.get();
  state->setFilePanels(std::move(owned));
  // Stored before the modal is made, so that its first page, read here from the real database,
  // already holds the row.
  ASSERT_TRUE(state->database().recordRecentDocument(QStringLiteral("Stored"), QStringLiteral("/stored.md"),
                                                     QStringLiteral("markdown")));
  ViewSlots viewSlots;
  registerRecentLibraryModal(viewSlots, *state);
  // Made without a parent, so the test owns the widget and destroys it on leaving, before
  // TearDown() frees the state it uses.
  std::unique_ptr<QWidget> made(viewSlots.make(ActiveModal::recentLibrary, nullptr));
  auto* view = qobject_cast<RecentLibraryModalView*>(made.get());
  ASSERT_NE(view, nullptr);
  view->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(view->session().loadedRecentDocuments().isEmpty());
  EXPECT_EQ(view->session().loadedRecentDocuments().first().target, "/stored.md");

  QTest::mouseClick(view->browseButton(), Qt::LeftButton);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(panels->openRequests.size(), 1);
  // The modal made here scans through the thread pool, and the event loops above do not wait for
  // that. Waiting now keeps the work from running on into the teardown.
  QThreadPool::globalInstance()->waitForDone();
}

#include "app/AppState.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/views/RecentHomeView.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The home in a window of its own over a real application state, with dialogs that answer at once.
class RecentHomeViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    auto owned = std::make_unique<FakeFilePanels>();
    panels = owned.get();
    state->setFilePanels(std::move(owned));
  }
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  void setLibrary(int count) {
    QList<LibraryItem> items;
    for (int i = 1; i <= count; ++i) {
      items << LibraryItem::make(QStringLiteral("Book %1").arg(i), QStringLiteral("/library/book-%1.pdf").arg(i));
    }
    state->documents->setLibraryItems(items);
  }

  RecentHomeView& showHome() {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    home = new RecentHomeView(*state, window.get());
    layout->addWidget(home);
    window->resize(700, 600);
    window->show();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    return *home;
  }

  void pressCtrlO() {
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<AppState> state;
  FakeFilePanels* panels = nullptr;
  std::unique_ptr<QWidget> window;
  RecentHomeView* home = nullptr;
};
}  // namespace

TEST_F(RecentHomeViewTest, ALongLibraryShowsItsTwentyFourNewestNumberedInOrder) {
  setLibrary(30);
  showHome();
  EXPECT_FALSE(home->showsWelcome());
  const QList<RecentHomeRow*> rows = home->rows();
  ASSERT_EQ(rows.size(), 24);
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->numberText(), QStringLiteral("%1.").arg(i + 1));
    EXPECT_EQ(rows[i]->title(), QStringLiteral("Book %1").arg(i + 1));
    EXPECT_EQ(rows[i]->source(), QStringLiteral("/library/book-%1.pdf").arg(i + 1));
  }

  // The list follows the library as it changes.
  setLibrary(2);
  EXPECT_EQ(home->rows().size(), 2);
  state->documents->setLibraryItems({});
  EXPECT_TRUE(home->showsWelcome());
  EXPECT_TRUE(home->rows().isEmpty());
}

TEST_F(RecentHomeViewTest, TwinTitlesAreBothListedAndLongOnesStayOnOneLine) {
  const QString longSource = QStringLiteral("/library/") + QString(300, u's') + QStringLiteral(".pdf");
  state->documents->setLibraryItems({LibraryItem::make("Notes", "/a/notes.md"),
                                     LibraryItem::make("Notes", "/b/notes.md"),
                                     LibraryItem::make(QString(300, u't'), longSource)});
  showHome();
  const QList<RecentHomeRow*> rows = home->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->shownTitle(), "Notes");
  EXPECT_EQ(rows[1]->shownTitle(), "Notes");
  EXPECT_TRUE(rows[2]->shownTitle().endsWith(u'…'));
  EXPECT_TRUE(rows[2]->shownSource().endsWith(u'…'));
  EXPECT_EQ(rows[2]->height(), rows[0]->height()) << "one line each";
  EXPECT_LE(rows[2]->width(), home->width());
}

TEST_F(RecentHomeViewTest, AnEmptyLibraryWelcomesAndCtrlOOpensTheDialog) {
  showHome();
  EXPECT_TRUE(home->showsWelcome());
  EXPECT_TRUE(home->welcome()->isVisible());
  EXPECT_EQ(home->openDocumentButton()->text(), "Open a Document…");
  pressCtrlO();
  EXPECT_EQ(panels->openRequests.size(), 1);
  QTest::mouseClick(home->openDocumentButton(), Qt::LeftButton);
  EXPECT_EQ(panels->openRequests.size(), 2);
  QTest::mouseClick(home->newTabButton(), Qt::LeftButton);
  EXPECT_EQ(panels->openRequests.size(), 3);
}

TEST_F(RecentHomeViewTest, WithALibraryCtrlOIsNotTheHomesButNewTabStillOpensTheDialog) {
  setLibrary(1);
  showHome();
  pressCtrlO();
  EXPECT_TRUE(panels->openRequests.isEmpty());
  EXPECT_FALSE(home->openShortcut()->isEnabled());
  QTest::mouseClick(home->newTabButton(), Qt::LeftButton);
  EXPECT_EQ(panels->openRequests.size(), 1);

  // Back to empty: the welcome's shortcut is live again.
  state->documents->setLibraryItems({});
  pressCtrlO();
  EXPECT_EQ(panels->openRequests.size(), 2);
}

TEST_F(RecentHomeViewTest, ARowOpensItsSource) {
  const QString path = QDir(TestEnvironment::home()).filePath("reading list.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Chapter one\n");
  file.close();
  state->documents->setLibraryItems(
      {LibraryItem::make("Elsewhere", "/library/gone.pdf"), LibraryItem::make("Reading list", path)});
  showHome();
  QTest::mouseClick(home->rows()[1], Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 1; }));
  EXPECT_EQ(state->documents->tabs().first().source, path);
  EXPECT_EQ(state->documents->currentDocumentSource(), path);
}

TEST_F(RecentHomeViewTest, TheHomeTakesTheDocumentAreaOnlyWithNothingOpenOpeningOrRestoring) {
  EXPECT_TRUE(RecentHomeView::takesDocumentArea(*state));
  DocumentTabState tab;
  tab.title = "Open";
  state->documents->setTabs({tab});
  EXPECT_FALSE(RecentHomeView::takesDocumentArea(*state));
  state->documents->setTabs({});
  state->documents->beginOpeningDocument();
  EXPECT_FALSE(RecentHomeView::takesDocumentArea(*state));
  state->documents->endOpeningDocument();
  state->setWorkspaceRestoreInProgress(true);
  EXPECT_FALSE(RecentHomeView::takesDocumentArea(*state));
  state->setWorkspaceRestoreInProgress(false);
  EXPECT_TRUE(RecentHomeView::takesDocumentArea(*state));
}

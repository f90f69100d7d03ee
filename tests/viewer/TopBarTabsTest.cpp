/*
 * Drives the top bar's tab strip through a real application state and checks what the strip shows
 * and what it changes there. Tests put tabs into the document store, or open a file through the
 * controller, then click, type or call the strip, and read the result back from the tab views, the
 * store and the status store. Time stands still until a test advances the manual clock, so
 * double-click gaps, focus delays, badge delays and scroll glides are checked at exact moments.
 * Work the strip leaves to the event loop is seen only after a settle, so the order of act,
 * settle, advance and check matters.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "support/FakeEditingQuestions.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/views/TopBarTabsView.h"
#include "viewer/views/TopBarView.h"
#include "viewer/views/WindowDragHandle.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The tests never set an id here: they read it from the returned value, through setTabs, and use
// it to find the tab's view later.
DocumentTabState makeTab(const QString& title, const QString& source, const QString& docType = QStringLiteral("pdf")) {
  DocumentTabState tab;
  tab.title = title;
  tab.source = source;
  tab.docType = docType;
  return tab;
}

// Writes into the test's home directory, for tests that need a file that can be edited, saved or
// renamed. The file is closed when the local QFile goes out of scope, so the text is on disk
// before the path is used.
QString writeText(const QString& name, const QByteArray& text = "Some notes.\n") {
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

// The top bar in a window of its own over a real application state, whose tabs the tests set
// directly (documents without drivers), with the manual clock.
class TopBarTabsTest : public ManualClockTest {
 protected:
  // The base class goes first because the clock is handed to both the state and the bar. The bar
  // holds on to the state, so the state is built before it.
  void SetUp() override {
    ManualClockTest::SetUp();
    // The glide test looks at a scroll while it is still under way, so reduced motion is turned
    // off explicitly, and before the state and the bar exist.
    environment.set("TARNWICK_REDUCE_MOTION", "0");
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new TopBarView(*state, clock, window.get());
    layout->addWidget(bar);
    // The stretch takes the rest of the window's 120 pixels, which leaves the bar at its own
    // height at the top.
    layout->addStretch(1);
  }
  // The reverse of SetUp: the window deletes the bar, which refers to the state, so it must go
  // before the state does. From then on the bar pointer dangles. The base class ends last because
  // both used its clock.
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  void show(int width = 900) {
    window->resize(width, 120);
    window->show();
    settle();
  }
  // Handling one round of events can queue more, for example a new layout after the tabs changed.
  // The second pass gives that follow-up work its turn before a test measures anything.
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  // Sets the tabs; the first is shown unless another is named.
  QList<QUuid> setTabs(const QList<DocumentTabState>& tabs, int active = 0) {
    // The tabs go in before the active id, so the id names a tab the store already has. The ids
    // are read from the caller's list, which holds because the store keeps the ids it is given.
    // With an empty list the active id is cleared and the index is ignored; otherwise the index
    // must lie within the list.
    state->documents->setTabs(tabs);
    QList<QUuid> ids;
    for (const DocumentTabState& tab : tabs) ids << tab.id;
    state->documents->setActiveTabId(ids.isEmpty() ? std::nullopt : std::optional(ids[active]));
    settle();
    return ids;
  }

  TopBarTabsView& strip() const { return *bar->tabs(); }
  // Gives null for an id without a view, so tests pass ids from the latest setTabs or from the
  // store.
  TopBarTabView* view(const QUuid& id) const { return strip().tabView(id); }
  // Clicks near the left end at half of the tab's 28 pixels of height, which hits the tab itself
  // and not its close button.
  void click(const QUuid& id) { QTest::mouseClick(view(id), Qt::LeftButton, {}, QPoint(12, 14)); }
  std::optional<QUuid> active() const { return state->documents->activeTabId(); }

  ScopedEnvironment environment;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  // Owned by the window as its Qt parent, so it is never deleted here.
  TopBarView* bar = nullptr;
};
}  // namespace

TEST_F(TopBarTabsTest, WithoutTabsTheStripSaysNoDocumentOpen) {
  show();
  EXPECT_TRUE(strip().tabViews().isEmpty());
  EXPECT_TRUE(strip().emptyLabel()->isVisible());
  EXPECT_EQ(strip().emptyLabel()->text(), "No document open");
  EXPECT_EQ(strip().scrollArea()->horizontalScrollBar()->maximum(), 0) << "nothing to scroll";
  EXPECT_EQ(bar->height(), 38);

  setTabs({makeTab("Notes", "/books/notes.md", "markdown")});
  EXPECT_FALSE(strip().emptyLabel()->isVisible());
  ASSERT_EQ(strip().tabViews().size(), 1);
  // Goes straight to the store and leaves the active id alone, unlike the fixture's setTabs. The
  // strip has to fall back to its empty label from the change of the list.
  state->documents->setTabs({});
  settle();
  EXPECT_TRUE(strip().emptyLabel()->isVisible());
  EXPECT_TRUE(strip().tabViews().isEmpty());
}

// Ctrl+1 to Ctrl+8 reach the first eight tabs and Ctrl+9 the last, whatever their number.
TEST_F(TopBarTabsTest, TheFirstEightTabsCarryTheirCtrlDigitAndTheLastCtrl9) {
  QList<DocumentTabState> tabs;
  // Ten is the smallest count that leaves one tab without a key: the ninth is past the first eight
  // and is not the last. With nine tabs it would carry Ctrl+9.
  for (int i = 1; i <= 10; ++i) tabs << makeTab(QStringLiteral("Doc %1").arg(i), QStringLiteral("/d/%1.pdf").arg(i));
  const QList<QUuid> ids = setTabs(tabs);
  show();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(view(ids[i])->shortcutHint()->label(), QStringLiteral("Ctrl+%1").arg(i + 1));
  EXPECT_EQ(view(ids[8])->shortcutHint()->label(), "") << "the ninth of ten is no digit's";
  EXPECT_EQ(view(ids[9])->shortcutHint()->label(), "Ctrl+9");
  EXPECT_EQ(strip().tabViews().first()->id(), ids.first()) << "in the store's order";
  EXPECT_EQ(strip().tabViews().last()->id(), ids.last());
}

// Held Ctrl shows each tab's badge where it hides neither the end of the title nor the close
// button: hung from the tab's foot, centred under it.
TEST_F(TopBarTabsTest, CtrlBadgesHideNeitherTheTitleNorTheCloseButton) {
  const QList<QUuid> ids = setTabs({makeTab("A Long Title Of A Manual", "/d/a.pdf"), makeTab("Short", "/d/b.pdf")});
  show();
  state->ui->setCommandKeyHeld(true);
  settle();
  // Badges do not appear the moment the key goes down. The 200 ms take the clock past their delay,
  // and the settle after it lets them be placed and shown.
  clock.advance(std::chrono::milliseconds(200));
  settle();
  for (const QUuid& id : ids) {
    TopBarTabView* tab = view(id);
    ShortcutHintBadge* badge = tab->shortcutHint()->badge();
    ASSERT_TRUE(badge && badge->isVisible());
    const QPoint origin = badge->mapTo(window.get(), QPoint(0, 0));
    // The badge widget is larger than what it paints, as it leaves room around itself for a
    // shadow. The margins are taken off so that a shadow falling on the title does not count as
    // covering it.
    const QRect drawn(origin + QPoint(badge->shadowMargins().left(), badge->shadowMargins().top()), badge->badgeSize());
    // Labels, buttons and badges have different parents, so their own geometries cannot be
    // compared. Mapping each to the window puts them in one coordinate system.
    const auto inWindow = [this](QWidget* widget) {
      return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    EXPECT_FALSE(drawn.intersects(inWindow(tab->titleLabel()))) << "the title stays readable";
    EXPECT_FALSE(drawn.intersects(inWindow(tab->closeButton()))) << "the close button stays reachable";
    const QRect tabRect = inWindow(tab);
    EXPECT_NEAR(drawn.center().x(), tabRect.center().x(), 1) << "it still names its tab";
    // QRect::bottom() is the last row inside the rectangle, so a top at or above it means the
    // badge overlaps the tab by at least one row and does not float below it.
    EXPECT_LE(drawn.top(), tabRect.bottom()) << "and touches it";
  }
}

// A title label is between 48 and 180 pixels wide: the single letter is widened to 48 and the long
// title is cut to 180 with an ellipsis. An empty title is replaced by the whole source, not by its
// file name. The window is 1400 wide to give the three tabs plenty of room.
TEST_F(TopBarTabsTest, TitlesShowTheSourceWhenEmptyAndStayWithinTheirBounds) {
  const QString longTitle =
      QStringLiteral("A Very Long Title About The History Of Numerical Linear Algebra In Practice");
  const QList<QUuid> ids = setTabs(
      {makeTab("", "/books/untitled.pdf"), makeTab(longTitle, "/books/long.pdf"), makeTab("Q", "/books/q.pdf")});
  show(1400);
  EXPECT_EQ(view(ids[0])->shownTitle(), "/books/untitled.pdf");
  EXPECT_EQ(view(ids[0])->titleLabel()->text(), "/books/untitled.pdf");

  ElidedLabel* cut = view(ids[1])->titleLabel();
  EXPECT_EQ(cut->width(), 180);
  EXPECT_TRUE(cut->shownText().endsWith(u'…')) << cut->shownText().toStdString();
  EXPECT_EQ(cut->height(), cut->fontMetrics().height()) << "one line";
  EXPECT_EQ(view(ids[2])->titleLabel()->width(), 48);
  for (const QUuid& id : ids) EXPECT_EQ(view(id)->height(), 28);
}

TEST_F(TopBarTabsTest, OnlyTheActiveAndHoveredTabsShowCloseAndNoTabChangesWidth) {
  const QList<QUuid> ids =
      setTabs({makeTab("One", "/d/1.pdf"), makeTab("Two", "/d/2.pdf"), makeTab("Three", "/d/3.pdf")});
  show();
  // Measured before any hover, so that the last loop can tell whether showing and hiding close
  // buttons moved the tabs under the pointer.
  QList<int> widths;
  for (const QUuid& id : ids) widths << view(id)->width();
  const auto shown = [&] {
    QList<bool> close;
    for (const QUuid& id : ids) close << view(id)->closeButtonShown();
    return close;
  };
  EXPECT_EQ(shown(), (QList<bool>{true, false, false}));

  // Hover is reported to the strip by calls, not by moving the pointer, so the order of enters and
  // leaves is exact.
  strip().updateHover(true, ids[1]);
  EXPECT_EQ(shown(), (QList<bool>{true, true, false}));
  EXPECT_EQ(view(ids[1])->state(), TopBarTabView::State::hovered);
  // Entering a tab replaces the hovered one even when no leave came for it: the second tab loses
  // its close button here.
  strip().updateHover(true, ids[0]);  // the active tab stays active while hovered
  EXPECT_EQ(view(ids[0])->state(), TopBarTabView::State::active);
  EXPECT_EQ(shown(), (QList<bool>{true, false, false}));
  strip().updateHover(true, ids[2]);
  // Enter and leave can arrive in either order when the pointer crosses from one tab to the next.
  // A leave therefore clears the hover only when it names the hovered tab; otherwise the third tab
  // would lose its button here.
  strip().updateHover(false, ids[1]);  // a late leave of another tab keeps the hover
  EXPECT_EQ(strip().hoveredTabId(), ids[2]);
  EXPECT_EQ(shown(), (QList<bool>{true, false, true}));
  strip().updateHover(false, ids[2]);
  EXPECT_EQ(strip().hoveredTabId(), std::nullopt);
  settle();
  for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(view(ids[i])->width(), widths[i]) << i;
}

TEST_F(TopBarTabsTest, ASecondClickOnTheActiveTabWithinFortyFiveHundredthsStartsARename) {
  const struct {
    double gap;
    bool renames;
  } cases[] = {{0.2, true}, {0.45, true}, {0.46, false}};
  // The limit is inclusive: 0.45 s between the clicks still starts a rename, while 0.46 s makes
  // the second click an ordinary one on a tab that is already active.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    // Ends the rename the previous round may have started, since the strip lives through all the
    // rounds while the tabs are replaced.
    strip().cancelRename();
    const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", "/d/beta.pdf")});
    show();
    // A full second puts the previous round's clicks well outside the limit, so just the two
    // clicks below can form a pair.
    advance(1);
    click(ids[0]);
    advance(c.gap);
    click(ids[0]);
    EXPECT_EQ(strip().editingTabId(), c.renames ? std::optional(ids[0]) : std::nullopt);
    EXPECT_EQ(active(), ids[0]);
  }
}

// The click that activates a tab never renames it, yet it counts as the first of a pair: the next
// one 0.2 s later finds the tab active and starts the rename. The field then holds "beta", from
// the file name, and not the title "Beta".
TEST_F(TopBarTabsTest, QuickClicksActivateAnInactiveTabThenRenameIt) {
  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", "/d/beta.pdf")});
  show();
  click(ids[1]);
  EXPECT_EQ(active(), ids[1]);
  EXPECT_EQ(strip().editingTabId(), std::nullopt);
  advance(0.2);
  click(ids[1]);
  EXPECT_EQ(strip().editingTabId(), ids[1]);
  ASSERT_TRUE(view(ids[1])->renameField());
  EXPECT_EQ(view(ids[1])->renameField()->text(), "beta");

  // Clicks on the tab being renamed belong to its field.
  advance(0.1);
  click(ids[1]);
  EXPECT_EQ(strip().editingTabId(), ids[1]);
}

TEST_F(TopBarTabsTest, AnEditedTabShowsItsDotWhileLeftAndAQuickClickOnAnotherTabRenamesNothing) {
  const QString beta = writeText("beta.md");
  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", beta, "markdown")}, 1);
  Result<std::shared_ptr<DocumentEditingSession>> session =
      DocumentEditingSession::open(QUrl::fromLocalFile(beta), DocumentEditingSession::Kind::markdown);
  ASSERT_TRUE(session);
  // The session is set while Beta is the active tab, which is why the dot appears on Beta and the
  // session has to come back when Beta is shown again.
  state->documents->setEditingSession(*session);
  (*session)->setText("Some notes, edited.\n");
  show();
  EXPECT_TRUE(view(ids[1])->showsUnsaved());
  EXPECT_FALSE(view(ids[0])->showsUnsaved());

  click(ids[0]);
  EXPECT_EQ(active(), ids[0]) << "unsaved edits never hold the reader on their tab";
  settle();
  EXPECT_TRUE(view(ids[1])->showsUnsaved()) << "the edits wait in their tab";
  // 0.1 s is well within the limit for a pair, so what prevents a rename here is that the two
  // clicks were on different tabs, not the time between them.
  advance(0.1);
  click(ids[1]);
  EXPECT_EQ(active(), ids[1]);
  EXPECT_EQ(state->documents->editingSession(), *session) << "the same session comes back";
  EXPECT_EQ(strip().editingTabId(), std::nullopt) << "the previous click was on A";
  advance(0.1);
  click(ids[1]);
  EXPECT_EQ(strip().editingTabId(), ids[1]) << "now two on B";

  ASSERT_TRUE((*session)->save());
  settle();
  EXPECT_FALSE(view(ids[1])->showsUnsaved());
}

TEST_F(TopBarTabsTest, TheRenameFieldStartsWithTheFileNameOrTheTitleAndTakesTheFocusLater) {
  // The name offered is the file name without its last suffix: "archive.tar.gz" loses just ".gz".
  // A leading dot does not start a suffix, so ".notes" stays whole. The title is used when the
  // source has no file name, as with "" and "/".
  const struct {
    const char* title;
    const char* source;
    const char* expected;
  } cases[] = {
      {"Deep Work", "/books/Deep Work (2016).pdf", "Deep Work (2016)"},
      {"Archive", "/books/archive.tar.gz", "archive.tar"},
      {"Dotfile", "/home/u/.notes", ".notes"},
      {"Scratch", "", "Scratch"},
      {"Folder", "/", "Folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TopBarTabsView::renameBaseName(makeTab(c.title, c.source)), c.expected) << c.source;
  }

  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Scratch", "", "markdown")});
  show();
  strip().beginRename(ids[1]);
  EXPECT_EQ(active(), ids[1]) << "the renamed tab is shown";
  EXPECT_EQ(strip().editingName(), "Scratch");
  EXPECT_EQ(view(ids[1])->renameField()->text(), "Scratch");
  EXPECT_FALSE(strip().renameFieldFocused());
  // The field exists at once but gets the focus 10 ms later on the manual clock: 9 ms is too
  // early, and one more is exactly enough.
  advance(0.009);
  EXPECT_FALSE(strip().renameFieldFocused());
  advance(0.001);
  EXPECT_TRUE(strip().renameFieldFocused());

  // A new rename moves the field.
  strip().beginRename(ids[0]);
  EXPECT_EQ(strip().editingTabId(), ids[0]);
  EXPECT_EQ(view(ids[0])->renameField()->text(), "alpha");
  // The new field is there right after beginRename, while the old one is checked for only once the
  // event loop has run.
  settle();
  EXPECT_FALSE(view(ids[1])->renameField());
}

TEST_F(TopBarTabsTest, EscapeAnUnchangedOrABlankNameEndTheRenameWithoutRenaming) {
  const QString path = writeText("chapter.txt");
  const QList<QUuid> ids = setTabs({makeTab("chapter", path, "txt")});
  show();
  // Starts a fresh rename, lets the caller finish it with keys, and is true only if the tab id,
  // the name and the focus flag are all cleared. A missing field gives false, so a rename that
  // never started cannot pass as one that ended. The field is not touched after finish, since
  // ending the rename may remove it.
  const auto ended = [&](const std::function<void(QLineEdit&)>& finish) {
    strip().beginRename(ids[0]);
    QLineEdit* field = view(ids[0])->renameField();
    if (!field) return false;
    finish(*field);
    settle();
    return !strip().editingTabId() && strip().editingName().isEmpty() && !strip().renameFieldFocused();
  };
  EXPECT_TRUE(ended([](QLineEdit& field) {
    QTest::keyClicks(&field, "-new");
    QTest::keyClick(&field, Qt::Key_Escape);
  }));
  EXPECT_TRUE(ended([](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Return); }));
  // Three spaces are a blank name once trimmed, which ends the rename just as Escape does.
  EXPECT_TRUE(ended([](QLineEdit& field) {
    field.selectAll();
    QTest::keyClicks(&field, "   ");
    QTest::keyClick(&field, Qt::Key_Return);
  }));
  // Names are compared after trimming: "  chapter " becomes "chapter", the name the file already
  // has, so this counts as unchanged.
  EXPECT_TRUE(ended([](QLineEdit& field) {
    field.selectAll();
    QTest::keyClicks(&field, "  chapter ");
    QTest::keyClick(&field, Qt::Key_Return);
  }));
  settle();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(state->documents->tabs().first().source, path);
  EXPECT_EQ(state->statusStore->current(), "Ready") << "nothing was asked of the controller";
}

TEST_F(TopBarTabsTest, ARenameTypedInTheStripRenamesTheFileAndTheTab) {
  const QString path = writeText("draft notes.txt");
  // Opened through the controller and not set on the store, because this rename goes all the way
  // to the file. The wait runs the coroutine to its end, so the tab exists on the next line.
  QCoro::waitFor(state->documentController->open(path, state->documentRuntime()));
  ASSERT_EQ(state->documents->tabs().size(), 1);
  const QUuid id = state->documents->tabs().first().id;
  show();
  strip().beginRename(id);
  QLineEdit* field = view(id)->renameField();
  ASSERT_TRUE(field);
  field->selectAll();
  // The spaces around the name are dropped and the suffix, which the field never shows, is kept: "
  // final notes " turns "draft notes.txt" into "final notes.txt".
  QTest::keyClicks(field, "  final notes ");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(strip().editingTabId());

  const QString renamed = QDir(TestEnvironment::home()).filePath("final notes.txt");
  // The strip ends its rename at once, but the file and the tab's source change later, so the test
  // has to wait for the new source before it looks at the disk.
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().first().source == renamed; }));
  EXPECT_TRUE(QFile::exists(renamed));
  EXPECT_FALSE(QFile::exists(path));
  settle();
  EXPECT_EQ(view(id)->shownTitle(), state->documents->tabs().first().title);
}

TEST_F(TopBarTabsTest, WebPagesAreNeverRenamedFromTheStrip) {
  const QList<QUuid> ids = setTabs({makeTab("Article", "HTTPS://example.org/story", "url_html"),
                                    makeTab("Page", "http://example.org/page.html", "html")});
  show();
  click(ids[0]);
  advance(0.1);
  click(ids[0]);
  EXPECT_EQ(strip().editingTabId(), std::nullopt);
  strip().beginRename(ids[1]);
  EXPECT_EQ(strip().editingTabId(), std::nullopt);
  EXPECT_EQ(active(), ids[0]) << "a refused rename does not switch either";
  state->requestActiveTabRename();
  settle();
  EXPECT_EQ(strip().editingTabId(), std::nullopt);
}

TEST_F(TopBarTabsTest, RenameRequestsStartARenameOfTheirTabOnlyWhileItIsOpen) {
  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", "/d/beta.pdf")});
  show();
  // The strip reacts while the request is being set, so no settle is needed before the check.
  state->documents->setTabRenameRequest(TabRenameRequest{ids[1]});
  EXPECT_EQ(strip().editingTabId(), ids[1]);
  EXPECT_EQ(active(), ids[1]) << "the renamed tab is shown";
  {
    // A strip made after the request does not act on it: only new requests count.
    TopBarTabsView late(*state, clock);
    EXPECT_EQ(late.editingTabId(), std::nullopt);
  }

  strip().cancelRename();
  state->requestActiveTabRename();
  EXPECT_EQ(strip().editingTabId(), ids[1]);
  strip().cancelRename();
  state->requestActiveTabRename();  // the same tab again is still a new request
  EXPECT_EQ(strip().editingTabId(), ids[1]);
  strip().cancelRename();
  // A fresh id matches no tab, so the request is ignored. Setting the request to nothing, further
  // down, must not start a rename either.
  state->documents->setTabRenameRequest(TabRenameRequest{QUuid::createUuid()});
  EXPECT_EQ(strip().editingTabId(), std::nullopt) << "no such tab";
  state->documents->setTabRenameRequest(std::nullopt);
  EXPECT_EQ(strip().editingTabId(), std::nullopt);
  state->documents->setTabRenameRequest(TabRenameRequest{ids[0]});
  EXPECT_EQ(strip().editingTabId(), ids[0]);
  EXPECT_EQ(active(), ids[0]);
}

TEST_F(TopBarTabsTest, ClosingToastsWhatTheCloseReportedOrClosedTab) {
  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", "/d/beta.pdf")});
  show();
  // An inactive tab shows its close button only while hovered, so the hover comes before the
  // click. The active tab below needs none.
  strip().updateHover(true, ids[1]);
  QTest::mouseClick(view(ids[1])->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  // The strip's own wording is a fallback. Closing the inactive Beta reported nothing, so the
  // plain text appears; closing the active Alpha reports a message with its title, and the strip
  // must leave that one in place.
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, "Closed tab");
  settle();
  EXPECT_EQ(strip().tabViews().size(), 1);

  QTest::mouseClick(view(ids[0])->closeButton(), Qt::LeftButton);
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, "Closed tab \"Alpha\"") << "the close's own report";
  settle();
  EXPECT_TRUE(strip().emptyLabel()->isVisible());
}

TEST_F(TopBarTabsTest, ATabKeptOpenByTheQuestionAboutItsEditsToastsNothing) {
  const QString beta = writeText("beta.md");
  const QList<QUuid> ids = setTabs({makeTab("Alpha", "/d/alpha.pdf"), makeTab("Beta", beta, "markdown")}, 1);
  Result<std::shared_ptr<DocumentEditingSession>> session =
      DocumentEditingSession::open(QUrl::fromLocalFile(beta), DocumentEditingSession::Kind::markdown);
  ASSERT_TRUE(session);
  state->documents->setEditingSession(*session);
  (*session)->setText("Some notes, edited.\n");
  auto questions = std::make_unique<FakeEditingQuestions>();
  // Ownership moves to the state on the next line. This reference stays usable as long as the
  // state keeps the object, and lets the test change the answer later.
  FakeEditingQuestions& asked = *questions;
  state->setEditingQuestions(std::move(questions));
  show();
  QTest::mouseClick(view(ids[1])->closeButton(), Qt::LeftButton);
  // The fake's answer has not been set yet and acts as a cancel: the question is asked once, the
  // tab stays and no toast appears.
  EXPECT_EQ(asked.asked.size(), 1);
  EXPECT_TRUE(state->documents->tab(ids[1])) << "cancel keeps it";
  EXPECT_FALSE(state->statusStore->hotkeyToast()) << "no \"Closed tab\" over a tab that stayed";

  asked.unsavedAnswer = UnsavedEditsChoice::discard;
  QTest::mouseClick(view(ids[1])->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(state->documents->tab(ids[1]));
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, "Closed tab \"Beta\"");
}

TEST_F(TopBarTabsTest, EachDocumentTypeHasItsSymbol) {
  // Types are matched whatever their case, as "TXT" shows, and an unknown or empty type gets the
  // plain "doc" symbol.
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "doc.text"},
      {"html", "globe"},
      {"url_html", "globe"},
      {"docx", "doc.richtext"},
      {"docx_markdown", "doc.richtext"},
      {"markdown", "doc.plaintext"},
      {"txt", "doc.plaintext"},
      {"TXT", "doc.plaintext"},
      {"epub", "doc"},
      {"csv", "doc"},
      {"", "doc"},
  };
  for (const auto& [type, symbol] : cases) EXPECT_EQ(TopBarTabsView::iconName(type), symbol) << type;
  const QList<QUuid> ids = setTabs({makeTab("Page", "http://example.org", "url_html")});
  EXPECT_EQ(view(ids[0])->iconName(), "globe");
}

TEST_F(TopBarTabsTest, TheActiveTabIsCentredAtOnceWhenShownThenGlidesThereOnChanges) {
  QList<DocumentTabState> tabs;
  for (int i = 1; i <= 12; ++i)
    tabs << makeTab(QStringLiteral("Document %1").arg(i), QStringLiteral("/d/%1.pdf").arg(i));
  // The seventh of twelve tabs has enough neighbours on both sides to be centred. A tab near
  // either end would be held back by the scroll range.
  const QList<QUuid> ids = setTabs(tabs, 6);
  show(500);
  QScrollBar* scroller = strip().scrollArea()->horizontalScrollBar();
  ASSERT_GT(scroller->maximum(), 0) << "the tabs keep their width and scroll";
  // How far a tab's middle is from the middle of the visible part, in pixels, negative when it
  // lies to the left. With a tab centred at 700 in the content, a scroll value of 460 and a
  // viewport 480 wide, it is 700 - 460 - 240 = 0.
  const auto offCentre = [&](const QUuid& id) {
    const int middle = view(id)->geometry().center().x() - scroller->value();
    return middle - strip().scrollArea()->viewport()->width() / 2;
  };
  EXPECT_FALSE(strip().isScrolling());
  EXPECT_LE(std::abs(offCentre(ids[6])), 1) << "at once on first show";

  state->documentController->switchToTab(ids[3], state->documentRuntime());
  // Read before the settle that starts the glide. The fourth tab lies left of the seventh, so the
  // scroll value has to fall below this.
  const int before = scroller->value();
  settle();
  EXPECT_TRUE(strip().isScrolling());
  // Looks at the glide partway: after 0.09 s it has moved but not arrived. The 0.11 s below bring
  // the total to 0.2 s, by which time it is over.
  advance(0.09);
  EXPECT_LT(scroller->value(), before);
  EXPECT_GT(std::abs(offCentre(ids[3])), 1) << "still on its way";
  advance(0.11);
  EXPECT_FALSE(strip().isScrolling());
  EXPECT_LE(std::abs(offCentre(ids[3])), 1);

  // The last tab can only come as far as the end allows.
  state->documentController->switchToTab(ids[11], state->documentRuntime());
  settle();
  advance(0.2);
  EXPECT_EQ(scroller->value(), scroller->maximum());
}

// Fifteen tabs in a narrow window: arrows scroll the hidden ones into view, the list names every
// tab and shows the one chosen, and the active tab is never cut, however narrow the window gets.
TEST_F(TopBarTabsTest, OverflowingTabsOfferArrowsAndAListAndKeepTheActiveTabWhole) {
  show(700);
  EXPECT_FALSE(strip().overflows());
  EXPECT_FALSE(strip().tabListButton()->isVisible());
  QList<DocumentTabState> tabs;
  for (int i = 1; i <= 15; ++i)
    tabs << makeTab(QStringLiteral("Chapter %1").arg(i), QStringLiteral("/d/%1.pdf").arg(i));
  const QList<QUuid> ids = setTabs(tabs);
  settle();
  ASSERT_TRUE(strip().overflows());
  EXPECT_TRUE(strip().scrollOnButton()->isVisible());
  EXPECT_TRUE(strip().scrollBackButton()->isVisible());
  EXPECT_FALSE(strip().scrollBackButton()->isEnabled()) << "nothing before the first tab";
  QScrollBar* scroller = strip().scrollArea()->horizontalScrollBar();

  strip().scrollOnButton()->click();
  // Lets the glide of this step finish, so that the next click starts from a resting position.
  advance(0.2);
  EXPECT_GT(scroller->value(), 0);
  EXPECT_TRUE(strip().scrollBackButton()->isEnabled());
  // More clicks than the distance needs. Once the end is reached the button is disabled, and
  // clicking a disabled button does nothing, so the surplus is harmless.
  for (int i = 0; i < 10; ++i) {
    strip().scrollOnButton()->click();
    advance(0.2);
  }
  EXPECT_EQ(scroller->value(), scroller->maximum());
  EXPECT_FALSE(strip().scrollOnButton()->isEnabled());

  // Held Ctrl: a badge stands under each tab with a key that is in view, wherever the strip has
  // moved since the key went down, and none for a tab out of view.
  state->ui->setCommandKeyHeld(true);
  settle();
  const auto badgesFollowTheTabs = [&](const char* where) {
    SCOPED_TRACE(where);
    // The visible part of the strip in the content's own coordinates, which are also those of the
    // tab views' geometry.
    const QRect shown(QPoint(scroller->value(), 0), strip().scrollArea()->viewport()->size());
    int shownBadges = 0;
    // These are the tabs that have a key: the first eight with Ctrl+1 to Ctrl+8, and the
    // fifteenth, as the last, with Ctrl+9.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 14}) {
      ShortcutHintBadge* badge = view(ids[i])->shortcutHint()->badge();
      const bool inView = view(ids[i])->geometry().intersects(shown);
      // A badge that was never made and one that is hidden both count as absent. A tab that is
      // only partly in view must still have one.
      EXPECT_EQ(badge && badge->isVisible(), inView) << "tab " << i + 1;
      if (!inView || !badge) continue;
      ++shownBadges;
      const int centre = view(ids[i])->mapTo(window.get(), view(ids[i])->rect().center()).x();
      EXPECT_NEAR(badge->geometry().center().x(), centre, 2) << "tab " << i + 1;
    }
    // Without this, the check would also pass if no tab with a key were in view and the loop
    // compared nothing.
    EXPECT_GT(shownBadges, 0);
  };
  badgesFollowTheTabs("at the end");
  for (int i = 0; i < 10; ++i) {
    strip().scrollBackButton()->click();
    advance(0.2);
  }
  badgesFollowTheTabs("back at the start");
  state->ui->setCommandKeyHeld(false);
  for (int i = 0; i < 10; ++i) {
    strip().scrollOnButton()->click();
    advance(0.2);
  }

  QMenu* list = strip().tabList();
  ASSERT_EQ(list->actions().size(), 15);
  EXPECT_EQ(list->actions().at(14)->text(), "Chapter 15");
  EXPECT_TRUE(list->actions().at(0)->isChecked()) << "the active tab is checked";
  // The ninth of fifteen tabs has no digit key, and after the scrolling above it is chosen from
  // the list and not by a click on the strip.
  list->actions().at(8)->trigger();
  EXPECT_EQ(active(), ids[8]);
  settle();
  advance(0.2);

  // Both edges must lie within the visible part; overlapping it, as for the badges, is not enough.
  const auto whole = [&](const QUuid& id) {
    const QRect shown(QPoint(scroller->value(), 0), strip().scrollArea()->viewport()->size());
    return shown.left() <= view(id)->geometry().left() && view(id)->geometry().right() <= shown.right();
  };
  EXPECT_TRUE(whole(ids[8]));
  window->resize(420, 120);
  settle();
  EXPECT_TRUE(whole(ids[8])) << "a narrower window keeps the active tab whole";

  // Keeps the first two tabs under their old ids and drops the active one with the rest. Two tabs
  // fit even in 420 pixels, so the arrows' reason to exist is gone.
  state->documents->setTabs(tabs.mid(0, 2));
  settle();
  EXPECT_FALSE(strip().overflows());
  EXPECT_FALSE(strip().tabListButton()->isVisible());
}

TEST_F(TopBarTabsTest, TheBarsBackgroundMovesAndZoomsTheWindowButTabsDoNot) {
  setTabs({makeTab("Alpha", "/d/alpha.pdf")});
  show();
  int moves = 0;
  int zooms = 0;
  // Counters stand in for moving and zooming, so the gestures are counted without the window
  // manager being asked for anything.
  bar->dragHandle()->setWindowActions({[&](QWindow&) { ++moves; }, [&](QWidget&) { ++zooms; }});
  // 40 pixels from the right edge and halfway down the bar's 38 pixels, beyond the single short
  // tab.
  const QPoint empty(bar->width() - 40, 19);
  const auto send = [&](QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // Qt reports no button as the cause of a move; the ones held down are passed separately, and a
    // drag is recognised by those.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  // Events sent directly skip Qt's search for the widget under the pointer, so the test does that
  // search itself and maps the point into the widget it finds.
  QWidget* under = bar->childAt(empty);
  ASSERT_TRUE(under);
  const QPoint local = under->mapFrom(bar, empty);
  send(under, QEvent::MouseButtonPress, local, Qt::LeftButton);
  // One pixel is less than the distance that makes a press a drag, and the 30 pixels below are
  // more. The window move starts once, on the move that crosses that distance.
  send(under, QEvent::MouseMove, local + QPoint(1, 0), Qt::LeftButton);
  EXPECT_EQ(moves, 0) << "not yet a drag";
  send(under, QEvent::MouseMove, local + QPoint(30, 0), Qt::LeftButton);
  EXPECT_EQ(moves, 1);
  send(under, QEvent::MouseButtonRelease, local + QPoint(30, 0), Qt::NoButton);

  send(under, QEvent::MouseButtonDblClick, local, Qt::LeftButton);
  EXPECT_EQ(zooms, 1);

  TopBarTabView* tab = strip().tabViews().first();
  // The same gestures over a tab: a 30 pixel drag and a double click. The counts must stay at one,
  // so the tab keeps these events from the bar's drag handling.
  send(tab, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  send(tab, QEvent::MouseMove, QPoint(40, 10), Qt::LeftButton);
  send(tab, QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(zooms, 1);
}

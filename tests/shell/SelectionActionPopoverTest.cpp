/*
 * Tests the strip of actions that appears beside a selection, from its show-or-hide decision and
 * its placement up to the real view. A selection is scheduled on the manager, waits on the manual
 * clock, passes the decision engine and is then presented with a set of button callbacks. Those
 * callbacks report to the Actions given when the show was scheduled, or write a thread to the
 * database. State shared between steps is the engine's visible flag and its count of dismissals to
 * ignore, which actions raise and blank selections lower. Most manager tests use a recording panel
 * instead of a widget.
 */
#include "app/views/controls/TarnwickPlainButton.h"
#include "editing/NativePassageSelection.h"
#include "persistence/Database.h"
#include "shell/SelectionActionPopoverManager.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {
using Decision = SelectionPopoverDecision;

// One call of a selection action: which, its text, its page argument and its rectangle.
struct Call {
  QString action;
  QString text;
  int page = 0;
  QRectF rect;
  // Lets whole vectors of calls be compared at once, so a test checks order, text, page and
  // rectangle together.
  bool operator==(const Call&) const = default;
};

// Used by gtest for failure messages. The rectangle is left out here although == compares it, so
// two calls that print alike may still differ in rect.
std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.action.toStdString() << "(" << call.text.toStdString() << ", " << call.page << ")";
}
}  // namespace

TEST(SelectionPopoverDecisionEngine, BlankTextHidesOnceUnlessDismissalsAreSuppressed) {
  const struct {
    const char* name;
    bool visible;
    int suppressed;
    const char* text;
    Decision decision;
    bool visibleAfter;
    int suppressedAfter;
  } cases[] = {
      {"text shows", false, 0, " word ", Decision::show, true, 0},
      {"text shows while suppressed, count kept", false, 2, "word", Decision::show, true, 2},
      {"blank hides a visible popover", true, 0, " \n\t", Decision::hide, false, 0},
      {"blank with nothing up changes nothing", false, 0, "", Decision::keep, false, 0},
      {"blank while suppressed only counts down", true, 1, "", Decision::keep, true, 0},
  };
  // A fresh engine for each row, seeded through its public fields. In the last row a count of 1
  // absorbs the blank text: the result is keep, the popover stays visible and the count drops to
  // 0.
  for (const auto& c : cases) {
    SelectionPopoverDecisionEngine engine;
    engine.isVisible = c.visible;
    engine.suppressedDismissCount = c.suppressed;
    EXPECT_EQ(engine.evaluate(QString::fromUtf8(c.text)), c.decision) << c.name;
    EXPECT_EQ(engine.isVisible, c.visibleAfter) << c.name;
    EXPECT_EQ(engine.suppressedDismissCount, c.suppressedAfter) << c.name;
  }
}

// The strip is 540 by 42 and keeps a gap of 8. For the first row the selection's centre is 500 +
// 100 = 600, so x = 600 - 270 = 330, and y = 400 - 8 - 42 = 350. In the second, 20 - 50 would be
// above the window, so the strip goes under the bottom edge at 40. The last row has its centre at
// 1350, outside the 1200 wide window, so neither coordinate is clamped.
TEST(SelectionActionPopoverPlacement, AboveBelowAndInsideTheWindow) {
  constexpr QSize window{1200, 800};
  const struct {
    const char* name;
    QRect selection;
    QPoint origin;
  } cases[] = {
      {"centred 8 above", QRect(500, 400, 200, 20), QPoint(330, 400 - 8 - 42)},
      {"near the top goes 8 below", QRect(500, 20, 200, 20), QPoint(330, 40 + 8)},
      {"right edge pinned", QRect(1100, 400, 100, 20), QPoint(1200 - 540, 350)},
      {"never left of the window", QRect(0, 400, 60, 20), QPoint(0, 350)},
      {"centre outside keeps the unclamped position", QRect(1300, 10, 100, 20), QPoint(1080, 10 - 50)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectionActionPopoverManager::panelOrigin(c.selection, QRect(QPoint(), window)), c.origin) << c.name;
  }
  // In a window narrower and lower than the strip, its left edge and its bottom stay in view.
  const QPoint cramped = SelectionActionPopoverManager::panelOrigin(QRect(100, 5, 50, 20), QRect(0, 0, 300, 60));
  // Above would be 5 - 50 = -45 and below would be 25 + 8 = 33, ending at 75 in a height of 60, so
  // y is pulled up to 18. The width cannot fit, and x = 0 wins over the negative 300 - 540.
  EXPECT_EQ(cramped, QPoint(0, 60 - 42));
  // The document's part of the window (under the tab strip, before its scroll bar and the panels):
  // the strip stays inside it and off the selected line, above it or else below it.
  const QRect document(0, 38, 860, 700);
  const struct {
    const char* name;
    QRect selection;
    QPoint origin;
  } inside[] = {
      {"before the scroll bar", QRect(800, 400, 50, 20), QPoint(860 - 540, 350)},
      {"under the tab strip it goes below", QRect(300, 60, 200, 20), QPoint(130, 88)},
      {"a selection filling the area keeps its top line clear", QRect(300, 60, 200, 660), QPoint(130, 738 - 42)},
  };
  for (const auto& c : inside) {
    EXPECT_EQ(SelectionActionPopoverManager::panelOrigin(c.selection, document), c.origin) << c.name;
  }
}

// Fixture for the manager without a widget: the panel callbacks keep the latest buttons and each
// rectangle shown, so tests press a button by calling its function.
class SelectionActionPopoverTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    NativePassageSelection::shared().setValue(std::nullopt);
    manager.setPanel({[this](SelectionActionPopoverManager::Buttons shown, const QRectF& rect) {
                        buttons = std::move(shown);
                        presented.push_back(rect);
                        panelUp = true;
                      },
                      [this] {
                        ++orderOuts;
                        panelUp = false;
                      }});
    SelectionActionPopoverManager::DocumentSelection selection;
    // These callbacks read the fixture's fields when they are called, not now, so a test can
    // change the page or rectangle between scheduling a show and its running.
    selection.selectedText = [this] { return selectedText; };
    selection.pageNumber = [this] { return pageNumber; };
    selection.screenRect = [this] { return screenRect; };
    selection.textFromSelectionStart = [this] { return fromStart; };
    manager.setDocumentSelection(selection);
    actions.narrate = [this](const QString& selected, const QString& fromSelection, int page) {
      // Narration receives two texts, joined here with " | " so that one Call can hold both.
      calls.push_back({"narrate", selected + " | " + fromSelection, page, {}});
    };
    actions.speedRead = [this](const QString& text, int page) { calls.push_back({"speedRead", text, page, {}}); };
    actions.define = [this](const QString& text, int page, const QRectF& rect) {
      calls.push_back({"define", text, page, rect});
    };
    actions.ask = [this](const QString& text, int page) { calls.push_back({"ask", text, page, {}}); };
  }
  void TearDown() override {
    NativePassageSelection::shared().setValue(std::nullopt);
    ManualClockTest::TearDown();
  }
  // The reader's PDF selection changed to `text`.
  void select(const QString& text) {
    // The field and the argument must agree, since the manager gets the text as an argument and
    // can also fetch it through the selection callbacks. The database pointer is null until
    // openDatabase() has run.
    selectedText = text;
    manager.scheduleShow(text, database.get(), documentId, actions);
  }
  void selectNative(const QString& text, int pageIndex = 4) {
    // The value is stored before scheduling because scheduleNativeShow takes no text; the manager
    // has to find it in the shared object.
    NativePassageSelection::shared().setValue(
        NativePassageSelection::Value{NativePassageSelection::Kind::code, text, pageIndex, QRectF(300, 200, 80, 16)});
    manager.scheduleNativeShow(database.get(), documentId, actions);
  }
  void openDatabase() {
    database = std::make_unique<Database>(QDir(TestEnvironment::home()).filePath("threads.sqlite"));
  }

  SelectionActionPopoverManager manager;
  SelectionActionPopoverManager::Actions actions;
  SelectionActionPopoverManager::Buttons buttons;
  std::vector<QRectF> presented;
  int orderOuts = 0;
  bool panelUp = false;
  std::vector<Call> calls;

  QString selectedText;
  // One-based, as the expected calls show: narration gets 7 while define, ask and the stored
  // thread get 6. A native selection's pageIndex is zero-based instead.
  std::optional<int> pageNumber = 7;
  std::optional<QRectF> screenRect = QRectF(100, 300, 120, 14);
  std::optional<QString> fromStart;
  std::optional<QString> documentId = QStringLiteral("doc-1");
  std::unique_ptr<Database> database;
};

TEST_F(SelectionActionPopoverTest, ASettledSelectionShowsOnceForItsFinalText) {
  select("   \n");
  advance(1);
  EXPECT_TRUE(presented.empty()) << "white space never shows the strip";

  select("Mito");
  advance(0.1);
  select("Mitochon");
  advance(0.1);
  select("Mitochondria");
  // This is 0.41 s after "Mito" but only 0.21 s after the last change, so nothing may show yet;
  // the next 0.01 s completes the delay.
  advance(0.21);
  EXPECT_TRUE(presented.empty()) << "each change restarts the 0.22 s";
  advance(0.01);
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0], *screenRect);
  advance(1);
  EXPECT_EQ(presented.size(), 1u);

  buttons.onDefine();
  EXPECT_EQ(calls, (std::vector<Call>{{"define", "Mitochondria", 6, *screenRect}}));
}

TEST_F(SelectionActionPopoverTest, ClearingTheSelectionCancelsThePendingShowOrHidesTheStrip) {
  select("entropy");
  advance(0.1);
  select("");
  // Checked before the clock moves: the blank text itself must cancel the show, not a test made
  // when the delay ends.
  EXPECT_FALSE(manager.hasPendingShow());
  advance(1);
  EXPECT_TRUE(presented.empty());

  select("entropy");
  advance(0.22);
  ASSERT_TRUE(panelUp);
  // Taken as a baseline because the blank selections above may also have closed the panel; only
  // the difference counts.
  const int before = orderOuts;
  select("");
  EXPECT_FALSE(panelUp);
  select("");
  EXPECT_EQ(orderOuts, before + 1) << "clearing again does nothing";
}

TEST_F(SelectionActionPopoverTest, ActionsSuppressTheBlankSelectionsTheyCause) {
  select("first");
  advance(0.22);
  buttons.onAskAgent();
  EXPECT_FALSE(panelUp);
  // Showing again keeps the count of 1 left by Ask, and the narration below raises it to 2. The
  // strip is down after each action without a blank selection having come in.
  select("second");
  advance(0.22);
  buttons.onNarrateFromHere();
  EXPECT_EQ(manager.decisionEngine().suppressedDismissCount, 2);

  select("third");
  advance(0.22);
  ASSERT_TRUE(panelUp);
  select("");
  select("  ");
  EXPECT_TRUE(panelUp) << "two blank selections only count down";
  select("");
  EXPECT_FALSE(panelUp);

  // hide() forgets the count: the next blank selection after a showing hides again.
  buttons.onSpeedRead();
  manager.hide();
  select("fourth");
  advance(0.22);
  ASSERT_TRUE(panelUp);
  // Had the count raised by onSpeedRead outlived hide(), this blank selection would only lower it
  // and the strip would stay up.
  select("");
  EXPECT_FALSE(panelUp);
}

TEST_F(SelectionActionPopoverTest, ASelectionWithoutPageOrRectangleHidesWhenTheShowRuns) {
  select("gone");
  // The page disappears after scheduling. The manager must ask for it when the delay ends, and
  // then end up hidden, with the visible flag false, instead of presenting a strip with no page.
  pageNumber.reset();
  advance(0.22);
  EXPECT_TRUE(presented.empty());
  EXPECT_FALSE(manager.decisionEngine().isVisible);
}

TEST_F(SelectionActionPopoverTest, PageArgumentsAreOneBasedForReadingAndZeroBasedOtherwise) {
  // Needed by the thread button alone: it writes a row and adds nothing to calls, which is why
  // four calls are expected from five buttons.
  openDatabase();
  fromStart = QStringLiteral("Mitochondria are the powerhouse of the cell.");
  select("Mitochondria");
  advance(0.22);
  // A copy of the callbacks from this one showing, so all five act on the same selection even
  // though the first already takes the strip down.
  const SelectionActionPopoverManager::Buttons shown = buttons;
  shown.onNarrateFromHere();
  shown.onSpeedRead();
  shown.onDefine();
  shown.onAskAgent();
  shown.onAddThread();
  EXPECT_EQ(calls, (std::vector<Call>{{"narrate", "Mitochondria | " + *fromStart, 7, {}},
                                      {"speedRead", *fromStart, 7, {}},
                                      {"define", "Mitochondria", 6, *screenRect},
                                      {"ask", "Mitochondria", 6, {}}}));
  const QList<PassageThread> threads = database->passageThreads(*documentId, std::nullopt, false);
  ASSERT_EQ(threads.size(), 1);
  EXPECT_EQ(threads[0].pageIndex, 6);
  EXPECT_EQ(threads[0].quote, "Mitochondria");

  // For a native selection the numbering turns round: index 4 is passed on unchanged to define and
  // ask, and as 5 to narration and speed reading. fromStart still holds the PDF sentence, yet
  // narration must get the native text twice.
  calls.clear();
  selectNative("fn main()", 4);
  advance(0.06);
  ASSERT_EQ(presented.size(), 2u);
  EXPECT_EQ(presented[1], QRectF(300, 200, 80, 16));
  buttons.onNarrateFromHere();
  buttons.onSpeedRead();
  buttons.onDefine();
  buttons.onAskAgent();
  EXPECT_EQ(calls, (std::vector<Call>{{"narrate", "fn main() | fn main()", 5, {}},
                                      {"speedRead", "fn main()", 5, {}},
                                      {"define", "fn main()", 4, QRectF(300, 200, 80, 16)},
                                      {"ask", "fn main()", 4, {}}}));
}

TEST_F(SelectionActionPopoverTest, NativeSelectionsShowSoonerAndOnlyForTheCurrentText) {
  selectNative("let x = 1;");
  advance(0.05);
  selectNative("let x = 2;");
  advance(0.05);
  EXPECT_TRUE(presented.empty());
  // Reaches 0.06 s after the second text; the first, replaced at 0.05 s, never gets its turn.
  advance(0.01);
  ASSERT_EQ(presented.size(), 1u);
  buttons.onDefine();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "let x = 2;");

  // Changed behind the manager's back before the show: the old text is never shown.
  selectNative("old");
  // Only the shared value changes and nothing is scheduled, so the timer for "old" still runs. It
  // must compare its text with the current value and give up, leaving one showing.
  NativePassageSelection::shared().setValue(
      NativePassageSelection::Value{NativePassageSelection::Kind::csv, "new", 0, QRectF(0, 0, 10, 10)});
  advance(0.1);
  EXPECT_EQ(presented.size(), 1u);
}

TEST_F(SelectionActionPopoverTest, ANativeSelectionTurnedBlankHidesAndCancels) {
  selectNative("visible");
  advance(0.06);
  ASSERT_TRUE(panelUp);
  // Now one show is on screen and another is waiting, so the blank selection has to deal with
  // both.
  selectNative("pending");
  selectNative("   ");
  EXPECT_FALSE(panelUp);
  EXPECT_FALSE(manager.hasPendingShow());
  advance(1);
  EXPECT_EQ(presented.size(), 1u) << "the show for the old text is gone with it";

  // A selection that went away entirely takes the strip down; its pending show finds nothing.
  selectNative("again");
  advance(0.06);
  selectNative("pending");
  NativePassageSelection::shared().setValue(std::nullopt);
  // With no value at all the strip must close at once. The two showings counted at the end are
  // "visible" and "again"; "pending" is never presented.
  manager.scheduleNativeShow(database.get(), documentId, actions);
  EXPECT_FALSE(panelUp);
  advance(1);
  EXPECT_EQ(presented.size(), 2u);
}

TEST_F(SelectionActionPopoverTest, DeactivationHidesAndCancelsButKeepsTheCount) {
  select("one");
  advance(0.22);
  buttons.onDefine();
  select("two");
  advance(0.22);
  // Leaves "two" on screen with "three" waiting, while the count is 1 from Define. Deactivation
  // clears the first two but, unlike hide(), not the count.
  select("three");
  manager.applyApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(panelUp);
  EXPECT_FALSE(manager.hasPendingShow());
  EXPECT_FALSE(manager.decisionEngine().isVisible);
  EXPECT_EQ(manager.decisionEngine().suppressedDismissCount, 1);
  advance(1);
  EXPECT_EQ(presented.size(), 2u);
}

TEST_F(SelectionActionPopoverTest, CreateThreadTwiceOnOneSelectionWritesOneRow) {
  openDatabase();
  selectedText = "  the cell  ";
  // The quote is stored trimmed, and the second call finds that thread and adds no row. Both calls
  // still raise the suppression count, which therefore ends at 2.
  manager.createThreadFromSelection(database.get(), documentId);
  manager.createThreadFromSelection(database.get(), documentId);
  QList<PassageThread> threads = database->passageThreads(*documentId, std::nullopt, false);
  ASSERT_EQ(threads.size(), 1);
  EXPECT_EQ(threads[0].quote, "the cell");
  EXPECT_EQ(threads[0].pageIndex, 6);
  EXPECT_EQ(manager.decisionEngine().suppressedDismissCount, 2);

  // The same through the strip's button.
  select("the cell");
  advance(0.22);
  buttons.onAddThread();
  EXPECT_EQ(database->passageThreads(*documentId, std::nullopt, false).size(), 1);

  // Without a PDF selection the native one is quoted, on its own page.
  selectedText.clear();
  NativePassageSelection::shared().setValue(
      NativePassageSelection::Value{NativePassageSelection::Kind::markdown, "## Heading", 2, QRectF()});
  manager.createThreadFromSelection(database.get(), documentId);
  threads = database->passageThreads(*documentId, 2, false);
  ASSERT_EQ(threads.size(), 1);
  EXPECT_EQ(threads[0].quote, "## Heading");

  // Nothing to quote, or no document: nothing is written.
  NativePassageSelection::shared().setValue(std::nullopt);
  manager.createThreadFromSelection(database.get(), documentId);
  selectedText = "elsewhere";
  manager.createThreadFromSelection(database.get(), std::nullopt);
  // Queried without a document or page, the table still holds just the two rows written above,
  // "the cell" and "## Heading".
  EXPECT_EQ(database->passageThreads(std::nullopt, std::nullopt, true).size(), 2);
}

// Uses the real view in a real window; the manual clock is the only part it takes from a fixture.
class SelectionActionPopoverViewTest : public ManualClockTest {};

TEST_F(SelectionActionPopoverViewTest, FiveButtonsInOrderInOneReusedPanel) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  SelectionActionPopoverManager manager;
  installSelectionActionPanel(manager, &window);
  SelectionActionPopoverManager::DocumentSelection selection;
  selection.pageNumber = [] { return 1; };
  // The manager expects screen coordinates, so the window point is mapped out and the panel maps
  // it back. The position is then the same wherever the window is placed: x = 450 - 270 = 180 and
  // y = 300 - 50 = 250.
  selection.screenRect = [&window] { return QRectF(window.mapToGlobal(QPoint(400, 300)), QSizeF(100, 20)); };
  manager.setDocumentSelection(selection);
  QStringList asked;
  SelectionActionPopoverManager::Actions actions;
  actions.ask = [&asked](const QString& text, int) { asked << text; };

  // Ask needs neither a database nor a document, so both are left out, and ask is the only action
  // filled in.
  manager.scheduleShow("first", nullptr, std::nullopt, actions);
  advance(0.22);
  auto* view = window.findChild<SelectionActionPopoverView*>();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->size(), QSize(540, 42));
  EXPECT_EQ(view->pos(), QPoint(450 - 270, 300 - 8 - 42));
  QStringList titles;
  for (TarnwickPlainButton* button : view->actionButtons()) titles << button->text();
  EXPECT_EQ(titles, (QStringList{"Narrate", "Speed read", "Define", "Create thread", "Ask"}));

  view->actionButtons()[4]->click();
  EXPECT_FALSE(view->isVisible());
  manager.scheduleShow("second", nullptr, std::nullopt, actions);
  advance(0.22);
  // The second show must reuse the first view: one child is found, and the pointer fetched earlier
  // is visible again.
  EXPECT_EQ(window.findChildren<SelectionActionPopoverView*>().size(), 1);
  EXPECT_TRUE(view->isVisible());
  view->actionButtons()[4]->click();
  EXPECT_EQ(asked, (QStringList{"first", "second"})) << "the buttons act on the latest selection";
}

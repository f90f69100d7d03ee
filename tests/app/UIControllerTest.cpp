/*
 * Drives a UIController through its find, sidebar, panel, command bar and theme operations and
 * checks what reaches the UIStore, the StatusStore, the stored settings and the viewport. The
 * fixture's status store and controller run on one manual clock, so a delayed live find starts
 * when a test calls advance. A typed query passes through updateFindQuery, waits out the delay and
 * reaches the fake viewport's findNext; its count comes back when the test calls deliverResults.
 * Between these steps the tests look at the counter text and the status report, which tells a
 * waiting find from a finished one.
 */
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "support/ManualClockFixture.h"
#include "viewer/DocumentViewportController.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A document with a fixed number of matches for every query. Results of a new find arrive
// only when the test delivers them, as an asynchronous document search would.
class FakeViewport : public DocumentViewportController {
 public:
  // One call of findNext as it came in, so a test can check the query text after trimming and
  // whether the view was meant to move.
  struct Find {
    QString query;
    bool reveal;
  };

  // Read when results are delivered, not when a find starts, so a test can still change it up to
  // deliverResults.
  int matchesPerQuery = 12;
  int clearCount = 0;
  QList<Find> finds;

  void clearFind() override {
    ++clearCount;
    lastQuery_.clear();
    count_ = 0;
    index_ = 0;
    revealed_ = false;
  }
  // True once results for the same query have arrived with at least one match: findNext sets the
  // count to 0 and delivery fills it in. The last query is compared as it was passed, so one
  // handed to findNext with outer spaces would not be found again.
  bool hasFindResults(const QString& query) const override {
    return !query.trimmed().isEmpty() && query.trimmed() == lastQuery_ && count_ > 0;
  }
  // After a live find the first call shows match 1 without stepping, and later calls move on: with
  // 12 matches it gives {12, 1}, then {12, 2}.
  FindMatchPosition revealFindMatch() override {
    if (count_ == 0) return {};
    if (!revealed_) {
      revealed_ = true;
      index_ = 0;
      return {count_, 1};
    }
    return findNextMatch();
  }
  FindMatchPosition findNextMatch() override {
    if (count_ == 0) return {};
    // The index counts from 0 and the reported position from 1. On the last of 12 matches, (11 +
    // 1) % 12 is 0, which is reported as 1.
    index_ = (index_ + 1) % count_;
    return {count_, index_ + 1};
  }
  FindMatchPosition findPreviousMatch() override {
    if (count_ == 0) return {};
    // Adding the count first keeps the value from going negative, since -1 % 12 is -1 in C++. From
    // index 0 of 12 this gives 11, reported as 12.
    index_ = (index_ + count_ - 1) % count_;
    return {count_, index_ + 1};
  }
  void findNext(const QString& query, bool reveal, UIStore& ui, StatusStore& status,
                FindResultHandler onResult) override {
    finds.append({query, reveal});
    lastQuery_ = query;
    count_ = 0;
    index_ = 0;
    // The stores are captured by reference and must outlive the delivery. A second find started
    // before delivery replaces this closure, so the older result never arrives.
    deliver_ = [this, reveal, &ui, &status, onResult] {
      count_ = matchesPerQuery;
      // A revealing find has already shown match 1, so the next revealFindMatch steps to match 2
      // instead of repeating it.
      if (reveal && count_ > 0) revealed_ = true;
      onResult(count_, count_ > 0 ? 1 : 0, ui, status);
    };
  }

  void deliverResults() {
    // The assertion leaves this function before an empty std::function is called, which would
    // throw. The calling test itself runs on.
    ASSERT_TRUE(deliver_) << "no find is waiting for results";
    // The closure is taken out before it runs, so one find is delivered once, and a find started
    // from inside the handler would keep its own closure.
    std::exchange(deliver_, nullptr)();
  }

 private:
  QString lastQuery_;
  int count_ = 0;
  int index_ = 0;
  bool revealed_ = false;
  std::function<void()> deliver_;
};

class UIControllerTest : public ManualClockTest {
 protected:
  // The palette is process-wide and outlives the fixture, so a theme test that stops halfway must
  // not leave the light appearance to the next test.
  void TearDown() override {
    Palette::setAppearance(Appearance::dark);
    ManualClockTest::TearDown();
  }

  void type(const QString& query) { controller.updateFindQuery(query, ui, status); }
  // The status line and the newest history entry agree on what was reported.
  QString reported() const {
    // ASSERT macros cannot be used in a function that returns a value, hence EXPECT with the guard
    // below, which keeps first() off an empty list.
    EXPECT_FALSE(status.events().isEmpty());
    if (!status.events().isEmpty()) {
      EXPECT_EQ(status.events().first().message, status.current());
    }
    return status.current();
  }

  StatusStore status{clock};
  UIStore ui;
  FakeViewport viewport;
  // Declared last and so destroyed first, while the viewport it points to and the stores still
  // exist.
  UIController controller{clock, &viewport};
};
}  // namespace

TEST_F(UIControllerTest, LiveFindWaitsForThreeCharactersAndTheDebounce) {
  type("a");
  EXPECT_EQ(ui.findResultText(), "…");
  EXPECT_EQ(reported(), "Keep typing to search");
  type("ab");
  EXPECT_EQ(viewport.clearCount, 2) << "short queries clear the find";
  type("abc");
  EXPECT_EQ(ui.findResultText(), "…");
  // The two steps meet the delay of 0.3 s exactly: nothing is searched at 0.29 s, and the find
  // starts at 0.30 s.
  advance(0.29);
  EXPECT_TRUE(viewport.finds.isEmpty());
  advance(0.01);
  ASSERT_EQ(viewport.finds.size(), 1);
  EXPECT_EQ(viewport.finds[0].query, "abc");
  EXPECT_FALSE(viewport.finds[0].reveal) << "a live find does not move the view";
  EXPECT_EQ(ui.findResultText(), "…");
  viewport.deliverResults();
  EXPECT_EQ(ui.findResultText(), "1/12");
  EXPECT_EQ(reported(), "Find: 1/12");
}

TEST_F(UIControllerTest, OnlyTheLastQueryWithinTheDebounceIsSearched) {
  type("abc");
  advance(0.2);
  type("abcd");
  // By now 0.4 s have passed since "abc", longer than its delay, but 0.2 s since "abcd". An empty
  // list shows that the second query restarted the wait.
  advance(0.2);
  EXPECT_TRUE(viewport.finds.isEmpty());
  advance(1.0);
  ASSERT_EQ(viewport.finds.size(), 1);
  EXPECT_EQ(viewport.finds[0].query, "abcd");
}

TEST_F(UIControllerTest, QueryIsTrimmedAndCountedInCharacters) {
  const struct {
    const char* query;
    const char* counter;
    const char* report;  // nullptr: a live find starts instead of a report
    const char* searched;
  } cases[] = {
      {" \n\t  \n", "0/0", "Find", nullptr},
      {"", "0/0", "Find", nullptr},
      {"  abc  ", "…", nullptr, "abc"},
      {" e\u0301e\u0301 ", "…", "Keep typing to search", nullptr},  // two characters, four code units
      {"e\u0301e\u0301e\u0301", "…", nullptr, "e\u0301e\u0301e\u0301"},
  };
  // The last two cases sit on either side of the limit of three characters. Two accented letters
  // are four code units and still too short; three are six code units and start a find.
  for (const auto& c : cases) {
    viewport.finds.clear();
    // The first two cases expect the same report, so without this reset the second could pass on
    // what the first one left in the status line.
    status.setCurrentText(QStringLiteral("Ready"));
    const QString query = QString::fromUtf8(c.query);
    type(query);
    EXPECT_EQ(ui.findQuery(), query) << "the field keeps what was typed";
    EXPECT_EQ(ui.findResultText(), QString::fromUtf8(c.counter)) << c.query;
    // The whole delay is waited out for the short queries too, to show that no search follows them
    // later.
    advance(0.3);
    if (c.report) {
      EXPECT_EQ(reported(), QString::fromUtf8(c.report)) << c.query;
      EXPECT_TRUE(viewport.finds.isEmpty()) << c.query;
    } else {
      ASSERT_EQ(viewport.finds.size(), 1) << c.query;
      EXPECT_EQ(viewport.finds[0].query, QString::fromUtf8(c.searched));
    }
  }
}

TEST_F(UIControllerTest, EnterAndButtonsStepThroughMatchesWithWrapping) {
  type("abc");
  advance(0.3);
  viewport.deliverResults();
  controller.findNext(ui, status);
  EXPECT_EQ(reported(), "Find: 1/12") << "the first Enter shows the first match";
  controller.findNext(ui, status);
  EXPECT_EQ(reported(), "Find: 2/12");
  // Ten steps from match 2 end on match 12, so the next step has to wrap to 1 and the step back
  // has to wrap to 12.
  for (int i = 0; i < 10; ++i) controller.findNextMatch(ui, status);
  EXPECT_EQ(ui.findResultText(), "12/12");
  controller.findNextMatch(ui, status);
  EXPECT_EQ(reported(), "Find: 1/12");
  controller.findPreviousMatch(ui, status);
  EXPECT_EQ(ui.findResultText(), "12/12");
  EXPECT_EQ(viewport.finds.size(), 1) << "stepping searches nothing again";
}

TEST_F(UIControllerTest, EnterOnAChangedQueryStartsARevealingFindAtOnce) {
  type("abc");
  advance(0.3);
  viewport.deliverResults();
  type("abcd");
  // The live find for "abcd" is still waiting out its delay here, so Enter has to replace it and
  // not add to it.
  controller.findNext(ui, status);
  EXPECT_EQ(ui.findResultText(), "…");
  ASSERT_EQ(viewport.finds.size(), 2);
  EXPECT_EQ(viewport.finds[1].query, "abcd");
  EXPECT_TRUE(viewport.finds[1].reveal);
  advance(1.0);
  EXPECT_EQ(viewport.finds.size(), 2) << "the pending live find was cancelled";
  viewport.deliverResults();
  EXPECT_EQ(reported(), "Find: 1/12");
}

TEST_F(UIControllerTest, EnterWithAnEmptyFieldLeavesThePendingFindAlone) {
  type("abc");
  ui.setFindQuery(QString());  // the field was emptied without a query update
  controller.findNext(ui, status);
  EXPECT_TRUE(viewport.finds.isEmpty());
  advance(0.3);
  ASSERT_EQ(viewport.finds.size(), 1);
  // The search uses the query given when the find was scheduled, not what the field holds when the
  // delay ends.
  EXPECT_EQ(viewport.finds[0].query, "abc");
}

TEST_F(UIControllerTest, NoMatchesGiveZeroCounterAndNoMatchReport) {
  viewport.matchesPerQuery = 0;
  type("xyz");
  advance(0.3);
  viewport.deliverResults();
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(reported(), "No match");
  // Puts the placeholder back, so the "0/0" below can come from the step alone and not from the
  // earlier result.
  ui.setFindResultText(QStringLiteral("…"));
  controller.findNextMatch(ui, status);
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(reported(), "No match");
}

TEST_F(UIControllerTest, WithoutADocumentTheViewportReportsNoMatch) {
  UIController real{clock};  // the window's own viewport, with nothing attached yet
  real.updateFindQuery(QStringLiteral("chapter"), ui, status);
  advance(0.3);
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(reported(), "No match");
  ui.setFindResultText(QStringLiteral("…"));
  real.findNext(ui, status);
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(reported(), "No match");
  EXPECT_FALSE(DocumentViewportController::shared().hasFindResults(QStringLiteral("chapter")));
  EXPECT_EQ(DocumentViewportController::shared().findNextMatch(), FindMatchPosition{});
}

TEST_F(UIControllerTest, PendingFindIsDroppedWhenItsStoresOrControllerAreGone) {
  auto ownUi = std::make_unique<UIStore>();
  controller.updateFindQuery(QStringLiteral("abc"), *ownUi, status);
  // The store goes away while the find is still waiting. When the delay ends, the find has to
  // notice this and not write to the destroyed store.
  ownUi.reset();
  advance(0.3);
  EXPECT_TRUE(viewport.finds.isEmpty());

  auto ownController = std::make_unique<UIController>(clock, &viewport);
  ownController->updateFindQuery(QStringLiteral("abc"), ui, status);
  ownController.reset();
  advance(0.3);
  EXPECT_TRUE(viewport.finds.isEmpty());
}

TEST_F(UIControllerTest, CloseFindAndHideSidebar) {
  ui.setSearchPresentation(SearchPresentation::sidebar);
  ui.setFindVisible(true);
  type("abc");
  ui.setSelectedSearchResultPage(4);
  // Hiding keeps the query, its counter and the sidebar presentation, and drops the selected
  // result page. Closing, further down, also empties the query and goes back to the overlay.
  controller.hideSidebar(ui, status);
  EXPECT_EQ(reported(), "Sidebar hidden");
  EXPECT_FALSE(ui.findVisible());
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(ui.findQuery(), "abc");
  EXPECT_EQ(ui.findResultText(), "…");
  EXPECT_FALSE(ui.selectedSearchResultPage().has_value());

  ui.setFindVisible(true);
  type("abcd");
  ui.setSelectedSearchResultPage(2);
  // Taken after typing, so the difference below counts the clear done by closeFind and nothing
  // earlier.
  const int clearsBefore = viewport.clearCount;
  controller.closeFind(ui, status);
  EXPECT_EQ(reported(), "Find closed");
  EXPECT_FALSE(ui.findVisible());
  EXPECT_EQ(QSettings().value(QLatin1String(UIStore::searchPresentationKey)).toString(), "overlay");
  EXPECT_EQ(ui.findQuery(), "");
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_FALSE(ui.selectedSearchResultPage().has_value());
  EXPECT_EQ(viewport.clearCount, clearsBefore + 1);
  advance(1.0);
  EXPECT_TRUE(viewport.finds.isEmpty()) << "both operations cancel the pending live find";
}

TEST_F(UIControllerTest, ToggleSearchPanelSwapsPresentation) {
  ui.setShowAgentPanel(true);
  // Both toggles ask for the focus, whichever presentation they switch to, which gives the + 2 at
  // the end.
  const int focusBefore = ui.findBarFocusRequest();
  controller.toggleSearchPanel(ui, status);
  EXPECT_EQ(reported(), "Search panel");
  EXPECT_EQ(QSettings().value(QLatin1String(UIStore::searchPresentationKey)).toString(), "sidebar");
  EXPECT_FALSE(ui.showAgentPanel()) << "the search sidebar replaces the study panel";
  controller.toggleSearchPanel(ui, status);
  EXPECT_EQ(reported(), "Find");
  EXPECT_EQ(QSettings().value(QLatin1String(UIStore::searchPresentationKey)).toString(), "overlay");
  EXPECT_TRUE(ui.findVisible());
  EXPECT_EQ(ui.leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_EQ(ui.findBarFocusRequest(), focusBefore + 2);
}

TEST_F(UIControllerTest, PanelTabsOpenAndCycleInOrder) {
  const struct {
    SidePanelTab from;
    bool reverse;
    SidePanelTab to;
  } cases[] = {
      {SidePanelTab::quiz, false, SidePanelTab::audio},       {SidePanelTab::audio, false, SidePanelTab::threads},
      {SidePanelTab::threads, false, SidePanelTab::progress}, {SidePanelTab::progress, false, SidePanelTab::quiz},
      {SidePanelTab::quiz, true, SidePanelTab::progress},     {SidePanelTab::threads, true, SidePanelTab::audio},
  };
  for (const auto& c : cases) {
    // Closed again before each case, so an open panel afterwards is the work of the cycling
    // itself.
    ui.setShowAgentPanel(false);
    ui.setSidePanelTab(c.from);
    controller.cyclePanelTab(c.reverse, ui);
    EXPECT_TRUE(ui.showAgentPanel());
    EXPECT_EQ(ui.sidePanelTab(), c.to) << storedText(c.from).toStdString() << (c.reverse ? " back" : " on");
  }
  ui.setShowAgentPanel(false);
  controller.showAgentPanelTab(SidePanelTab::audio, ui);
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(QSettings().value(QLatin1String(UIStore::studyPanelTabKey)).toString(), "audio");
}

TEST_F(UIControllerTest, CommandBarFocusPrefillsOnlyAnEmptyText) {
  const struct {
    bool prefill;
    const char* before;
    const char* after;
  } cases[] = {{true, "open", "open"}, {true, "", ":"}, {false, "", ""}};
  int request = ui.commandBarFocusRequest();
  for (const auto& c : cases) {
    QString text = QString::fromUtf8(c.before);
    ui.setOmnibarVisible(false);
    // The text is passed by reference and may be changed: an empty one becomes ":" when prefill is
    // set, and typed text is left as it is.
    controller.requestCommandBarFocus(c.prefill, text, ui);
    EXPECT_EQ(text, QString::fromUtf8(c.after));
    EXPECT_TRUE(ui.omnibarVisible());
    EXPECT_EQ(ui.commandBarFocusRequest(), ++request);
  }
}

TEST_F(UIControllerTest, ThemeToggleStartsFromDark) {
  QList<Appearance> applied;
  // The handler writes to a local list while the controller outlives the test body, so no toggle
  // may run after the body ends.
  controller.setAppearanceHandler([&applied](Appearance appearance) { applied.append(appearance); });
  controller.toggleDarkMode(ui, status);
  EXPECT_EQ(reported(), "Theme: light");
  EXPECT_FALSE(ui.isDarkMode());
  EXPECT_EQ(Palette::appearance(), Appearance::light);
  controller.toggleDarkMode(ui, status);
  EXPECT_EQ(reported(), "Theme: dark");
  EXPECT_EQ(Palette::appearance(), Appearance::dark);
  EXPECT_EQ(applied, (QList<Appearance>{Appearance::light, Appearance::dark}));
}

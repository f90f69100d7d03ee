/*
 * Types and clicks in the two find bars and checks that they share one find state through UIStore.
 * A key press changes the query in the store, a pause later the controller has the PDF view
 * searched, and the result text comes back to the labels of the bars. Three kinds of waiting are
 * kept apart: advance() moves the manual clock past pauses and retries, settle() runs queued
 * events, and waitUntil() waits for the search to finish.
 */
#include "ViewerTestSupport.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/views/FindBar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Five pages; "gamma" on pages 1, 3 and 5.
QString gammaPdf() {
  PdfFixtureWriter writer;
  for (int i = 0; i < 5; ++i) {
    PdfFixtureWriter::Page page;
    page.texts = {{72, 700, 14, QStringLiteral("Page %1 text").arg(i + 1)}};
    // An even i is an odd page number. The three lines are the three matches that the typing test
    // counts.
    if (i % 2 == 0) page.texts.append({72, 400, 14, QStringLiteral("the gamma line")});
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("gamma.pdf"));
  writer.write(path);
  return path;
}

// Both bars in one window, one on screen at a time as the root window shows them: the expanded
// bar while search is presented in the sidebar, the overlay otherwise.
class FindBarsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // The window becomes the parent of both bars and the PDF view through its layout and deletes
    // them, which is why the fixture holds plain pointers to them.
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    auto* column = new QVBoxLayout(window.get());
    FindBarEnvironment environment{&controller, &ui, &status, &clock};
    expanded = new FindBar(environment, documents);
    overlay = new FindOverlayBar(environment);
    pdf = new PdfView;
    pdf->setMinimumHeight(400);
    column->addWidget(expanded);
    column->addWidget(overlay);
    column->addWidget(pdf, 1);
    // Called once by hand, as the signal below only tells of later changes and both bars would
    // show at first.
    showBarOfPresentation();
    // The window is the context object: the connection ends with it, before the lambda could touch
    // deleted bars, and a test can cut the connection by naming the window.
    QObject::connect(&ui, &UIStore::changed, window.get(), [this] { showBarOfPresentation(); });
    window->show();
    // Focus belongs to the active window, and the tests read it from QApplication::focusWidget().
    QApplication::setActiveWindow(window.get());
    settle();
  }
  void TearDown() override {
    // The viewport outlives the window, so it lets go of the PDF view before the window deletes
    // it.
    viewport.setPdfView(nullptr);
    window.reset();
    ManualClockTest::TearDown();
  }
  void showBarOfPresentation() {
    const bool sidebar = ui.searchPresentation() == SearchPresentation::sidebar;
    expanded->setVisible(sidebar);
    overlay->setVisible(!sidebar);
  }
  void openGamma() {
    auto document = PdfDocument::open(gammaPdf());
    ASSERT_TRUE(document);
    pdf->setDocument(*document);
    viewport.setPdfView(pdf);
  }
  void settle() {
    // Handling one event may post another, so a few rounds are run instead of one.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Null when the focus is on something other than a line edit, such as the PDF view, so a
  // comparison with a field simply fails.
  QLineEdit* focusedField() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

  UIStore ui;
  StatusStore status{clock};
  // Declared before the controller, which keeps its address, and so destroyed after it.
  TestViewportController viewport;
  UIController controller{clock, &viewport};
  DocumentStore documents;
  std::unique_ptr<QWidget> window;
  FindBar* expanded = nullptr;
  FindOverlayBar* overlay = nullptr;
  PdfView* pdf = nullptr;
};

TEST_F(FindBarsTest, AnEmptyQueryLeavesTheExpandedBarAFieldWhileTheOverlayKeepsItsCounterAndButtons) {
  ui.setSearchPresentation(SearchPresentation::sidebar);
  EXPECT_EQ(expanded->field()->placeholderText(), "Find in document");
  // isHidden() tells whether the row itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(expanded->resultRow()->isHidden());
  // One space: the row shows, though the controller treats the query as empty.
  QTest::keyClicks(expanded->field(), " ");
  EXPECT_FALSE(expanded->resultRow()->isHidden());
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(status.current(), "Find");
  EXPECT_EQ(expanded->resultLabel()->text(), "0/0");

  ui.setSearchPresentation(SearchPresentation::overlay);
  EXPECT_EQ(overlay->field()->placeholderText(), "Find");
  EXPECT_EQ(overlay->field()->text(), " ") << "one find state behind both fields";
  EXPECT_EQ(overlay->resultLabel()->text(), "0/0");
  for (TarnwickPlainButton* button :
       {overlay->previousButton(), overlay->nextButton(), overlay->openInPanelButton(), overlay->closeButton()}) {
    EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
  }
}

TEST_F(FindBarsTest, HelpTextsNameTheirKeysInLinuxNotation) {
  EXPECT_EQ(expanded->previousButton()->toolTip(), "Previous match");
  EXPECT_EQ(expanded->nextButton()->toolTip(), "Next match (Enter)");
  EXPECT_EQ(expanded->collapseButton()->toolTip(), "Collapse to find widget (Ctrl+F)");
  EXPECT_EQ(overlay->nextButton()->toolTip(), "Next match");
  EXPECT_EQ(overlay->openInPanelButton()->toolTip(), "Open in search panel (Ctrl+Shift+F)");
  EXPECT_EQ(overlay->closeButton()->toolTip(), "Close search (Esc)");
}

TEST_F(FindBarsTest, TypingFindsAfterThePauseAndReturnWalksTheMatches) {
  openGamma();
  // Gives the first key press a selected hit to clear.
  ui.setSelectedSearchResultPage(2);
  QTest::keyClicks(overlay->field(), "ga");
  EXPECT_EQ(ui.selectedSearchResultPage(), std::nullopt) << "an edit clears the selected hit";
  EXPECT_EQ(ui.findQuery(), "ga");
  EXPECT_EQ(overlay->resultLabel()->text(), "…");
  EXPECT_EQ(status.current(), "Keep typing to search");
  // Far longer than the pause, so the query of two characters is shown to be refused and not just
  // late.
  advance(1);
  EXPECT_FALSE(viewport.isFinding());
  EXPECT_TRUE(viewport.findMatches().isEmpty()) << "two characters never search";

  QTest::keyClick(overlay->field(), 'm');
  // The third character starts the pause of 0.3 s. The clock stops at 0.29 s and then at 0.31 s,
  // on either side of it.
  advance(0.29);
  settle();
  EXPECT_TRUE(viewport.findMatches().isEmpty()) << "not before the pause";
  advance(0.02);
  // Moving the clock only starts the search; its end has to be waited for, and both conditions are
  // needed, as no search is running before it starts either.
  ASSERT_TRUE(waitUntil([&] { return !viewport.isFinding() && viewport.findMatches().size() == 3; }));
  // Only the total is checked, since the first Return is what settles the position at 1.
  EXPECT_TRUE(overlay->resultLabel()->text().endsWith("/3")) << overlay->resultLabel()->text().toStdString();

  QTest::keyClick(overlay->field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return ui.findResultText() == "1/3"; }));
  QTest::keyClick(overlay->field(), Qt::Key_Return);
  EXPECT_EQ(ui.findResultText(), "2/3") << "Return on a query with matches moves on";
  QTest::keyClick(overlay->field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(ui.findResultText(), "1/3") << "Shift+Return steps back";
  QTest::keyClick(overlay->field(), Qt::Key_Return);
  EXPECT_EQ(ui.findResultText(), "2/3");
  QTest::mouseClick(overlay->previousButton(), Qt::LeftButton);
  EXPECT_EQ(ui.findResultText(), "1/3");
  // From the first match a step back goes to the last, so 1/3 becomes 3/3.
  QTest::mouseClick(overlay->previousButton(), Qt::LeftButton);
  EXPECT_EQ(ui.findResultText(), "3/3") << "wraps around";
  QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(ui.findVisible());
  // Closing empties the query as well as hiding the bar.
  EXPECT_EQ(overlay->field()->text(), "");
}

TEST_F(FindBarsTest, TheResultPageCountHasNoSingular) {
  ui.setSearchPresentation(SearchPresentation::sidebar);
  ui.setFindQuery("term");
  EXPECT_EQ(expanded->countLabel()->text(), "0 pages");
  DocumentSearchResult hit;
  documents.setSearchResults({hit});
  EXPECT_EQ(expanded->countLabel()->text(), "1 pages");
  hit.pageIndex = 3;
  // Three hits on the same page read as "3 pages": the label counts results, not distinct pages.
  documents.setSearchResults({hit, hit, hit});
  EXPECT_EQ(expanded->countLabel()->text(), "3 pages");
}

TEST_F(FindBarsTest, SwitchingBarsMovesTheFocusToTheFieldThatComesOnScreen) {
  // The overlay takes the focus on the next turn, not at once.
  pdf->setFocus();
  // The request is a counter, so raising it by one is a change each time, even when the focus was
  // asked for before.
  ui.setFindBarFocusRequest(ui.findBarFocusRequest() + 1);
  EXPECT_NE(focusedField(), overlay->field());
  settle();
  EXPECT_EQ(focusedField(), overlay->field());
  EXPECT_TRUE(ui.isFindBarFocused());

  QTest::mouseClick(overlay->openInPanelButton(), Qt::LeftButton);
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(focusedField(), expanded->field()) << "the expanded bar focuses at once";
  // Something else takes the focus; the later tries bring it back.
  pdf->setFocus();
  EXPECT_FALSE(ui.isFindBarFocused()) << "the flag follows the field";
  settle();
  EXPECT_EQ(focusedField(), expanded->field());
  // The queued tries were used up by settle(), so only the one on the clock is left to bring the
  // focus back.
  pdf->setFocus();
  advance(0.05);
  EXPECT_EQ(focusedField(), expanded->field()) << "and once more 0.05 s later";

  QTest::mouseClick(expanded->collapseButton(), Qt::LeftButton);
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::overlay);
  settle();
  EXPECT_EQ(focusedField(), overlay->field());
  EXPECT_TRUE(ui.isFindBarFocused());

  // The bar is hidden while its field has the focus, and the flag must not stay set for a field
  // that is off screen.
  overlay->hide();
  EXPECT_FALSE(ui.isFindBarFocused()) << "a bar that leaves clears the flag";
}

TEST_F(FindBarsTest, ABarSlidingAwayLeavesTheFocusToTheBarThatReplacesIt) {
  // Search in the sidebar, then the overlay asked for while the sidebar still slides out: both
  // bars are on screen for a while, and the typist's keys must reach the overlay.
  ui.setSearchPresentation(SearchPresentation::sidebar);
  settle();
  ASSERT_EQ(focusedField(), expanded->field());
  // Without the fixture's switching, the change of presentation leaves the expanded bar on screen,
  // which gives the overlap this test is about.
  QObject::disconnect(&ui, &UIStore::changed, window.get(), nullptr);
  ui.setSearchPresentation(SearchPresentation::overlay);
  overlay->show();
  ui.setFindBarFocusRequest(ui.findBarFocusRequest() + 1);
  ASSERT_TRUE(expanded->isVisible());
  settle();
  // Takes the clock past the expanded bar's last try at 0.05 s, which must not pull the focus back
  // from the overlay.
  advance(0.05);
  settle();
  EXPECT_EQ(focusedField(), overlay->field());
  EXPECT_TRUE(ui.isFindBarFocused());
}
}  // namespace

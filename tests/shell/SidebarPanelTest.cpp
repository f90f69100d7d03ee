/*
 * Tests the left sidebar as a whole: the title, buttons and body of each tab, and what closing it
 * leaves behind. The panel is built from an environment of pointers to the fixture's stores and of
 * factories for its child widgets. Tests set state in UIStore and watch the panel follow, or click
 * the panel and read the stores back. State that the first body depends on has to be set before
 * build().
 */
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/SearchResultsPanel.h"
#include "shell/views/SidebarPanelView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A viewport controller of the test's own.
class OwnViewport : public DocumentViewportController {};

class SidebarPanelTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Puts the store in the state where search is open in the sidebar, so that the close and
    // collapse tests have something to change.
    ui.setFindVisible(true);
    ui.setSearchPresentation(SearchPresentation::sidebar);
  }
  void TearDown() override {
    // The panel goes first, while the stores and controller it points to still exist; the viewport
    // is then detached from whatever view a test gave it, before the clock is torn down.
    panel.reset();
    viewport.setPdfView(nullptr);
    ManualClockTest::TearDown();
  }
  void build() {
    SidebarPanelEnvironment environment;
    environment.ui = &ui;
    environment.status = &status;
    environment.controller = &controller;
    environment.documents = &documents;
    environment.viewSlots = &viewSlots;
    // Labels replace the real find bar and outline, and their object names let the tests recognise
    // which factory filled the body.
    environment.makeFindBar = [](QWidget* parent) {
      auto* bar = new QLabel(QStringLiteral("find bar"), parent);
      bar->setObjectName(QStringLiteral("findBarStandIn"));
      return bar;
    };
    environment.makeOutline = [](QWidget* parent) {
      auto* outline = new QLabel(QStringLiteral("outline"), parent);
      outline->setObjectName(QStringLiteral("outlineStandIn"));
      return outline;
    };
    panel = std::make_unique<SidebarPanelView>(environment);
    panel->resize(300, 600);
    // Shown because the tests use isVisible(), which is false for any child of a hidden widget.
    panel->show();
  }

  UIStore ui;
  StatusStore status{clock};
  OwnViewport viewport;
  // Takes the address of viewport, so viewport has to be declared above it.
  UIController controller{clock, &viewport};
  DocumentStore documents;
  ViewSlots viewSlots;
  std::unique_ptr<SidebarPanelView> panel;
};

TEST_F(SidebarPanelTest, EachTabHasItsTitleAndBodyAndOnlySearchCanCollapse) {
  // The files body comes from a slot rather than the environment's factories, and it is filled
  // before the panel is built.
  viewSlots.set(ViewSlot::workspaceFiles, [](QWidget* parent) {
    auto* files = new QLabel(QStringLiteral("files"), parent);
    files->setObjectName(QStringLiteral("filesStandIn"));
    return files;
  });
  build();
  const struct {
    LeftSidebarTab tab;
    const char* title;
    bool collapse;
    const char* body;
  } cases[] = {
      {LeftSidebarTab::files, "EXPLORER", false, "filesStandIn"},
      {LeftSidebarTab::outline, "OUTLINE", false, "outlineStandIn"},
      {LeftSidebarTab::search, "SEARCH", true, "searchBody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A QPointer turns null when its widget is deleted, so it can show below that the old body was
    // really destroyed and not just hidden.
    const QPointer<QWidget> before = panel->body();
    ui.setLeftSidebarTab(c.tab);
    EXPECT_EQ(panel->titleLabel()->text(), c.title);
    EXPECT_EQ(panel->collapseButton()->isVisible(), c.collapse);
    EXPECT_TRUE(panel->closeButton()->isVisible());
    EXPECT_EQ(panel->closeButton()->toolTip(), "Close sidebar (Esc)");
    EXPECT_EQ(panel->body()->objectName(), c.body);
    EXPECT_NE(panel->body(), before.data()) << "a new body for a new tab";
    // deleteLater() only takes effect when the event loop handles it, and none is running here, so
    // the deferred deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull()) << "the body left behind is gone";
  }
  // The search tab: the find bar over the results.
  EXPECT_NE(panel->body()->findChild<QLabel*>("findBarStandIn"), nullptr);
  // The search row is the last in the table, so the panel is still on that tab for these checks.
  EXPECT_NE(panel->body()->findChild<SearchResultsPanel*>(), nullptr);
  EXPECT_EQ(panel->collapseButton()->toolTip(), "Collapse to find widget (Ctrl+F)");
  QTest::mouseClick(panel->collapseButton(), Qt::LeftButton);
  EXPECT_EQ(ui.searchPresentation(), SearchPresentation::overlay);
  // Collapsing moves the search to the overlay and must not end it.
  EXPECT_TRUE(ui.findVisible());
}

TEST_F(SidebarPanelTest, WithoutWorkspaceFilesTheExplorerSaysSoAndCanBeClosed) {
  ui.setLeftSidebarTab(LeftSidebarTab::files);
  build();
  // No files slot is set in this test. The cast gives null for any other kind of body, and the
  // button clicked is the placeholder's own, not the one in the panel's title row.
  auto* placeholder = qobject_cast<UnavailablePanel*>(panel->body());
  ASSERT_NE(placeholder, nullptr);
  QTest::mouseClick(placeholder->findChild<QAbstractButton*>("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(ui.findVisible());
}

TEST_F(SidebarPanelTest, CloseHidesTheSidebarAndTakesTheFindHighlightsOffThePage) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts = {{72, 700, 14, QStringLiteral("kappa and kappa")}};
  writer.pages.append(page);
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("kappa.pdf"));
  writer.write(path);
  auto document = PdfDocument::open(path);
  ASSERT_TRUE(document);
  PdfView view;
  view.resize(500, 600);
  view.setDocument(*document);
  view.show();
  viewport.setPdfView(&view);
  // Both occurrences on page 0 must be marked before the panel is built; otherwise the empty lists
  // at the end would prove nothing.
  ASSERT_EQ(viewport.highlightTerms({QStringLiteral("kappa")}, 0), 2);
  ASSERT_FALSE(viewport.findHighlights().isEmpty());

  ui.setSelectedSearchResultPage(0);
  build();
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(ui.findVisible());
  // Page 0 is a valid selection, so closing has to reset the optional itself, not set it to zero.
  EXPECT_EQ(ui.selectedSearchResultPage(), std::nullopt);
  EXPECT_TRUE(viewport.findHighlights().isEmpty());
  // The viewport's record and the marks drawn by the view are separate lists, and both must be
  // emptied.
  EXPECT_TRUE(view.highlights().isEmpty());
  EXPECT_EQ(status.current(), "Sidebar hidden");
}
}  // namespace

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A document with or without web content; nothing else of it is read here.
class StubDriver : public DocumentDriver {
 public:
  explicit StubDriver(bool web) : web_(web) {}
  QString title() const override { return QStringLiteral("Stub"); }
  int pageCount() const override { return 3; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  std::optional<WebDocumentContent> webDocument() const override {
    return web_ ? std::optional(WebDocumentContent{}) : std::nullopt;
  }
  QString docType() const override { return web_ ? QStringLiteral("markdown") : QStringLiteral("pdf"); }

 private:
  bool web_;
};

class RootViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    qputenv("TARNWICK_REDUCE_MOTION", "1");
  }
  void TearDown() override {
    root.reset();
    qunsetenv("TARNWICK_REDUCE_MOTION");
    ManualClockTest::TearDown();
  }
  void build(QSize size = QSize(1100, 700)) {
    RootViewEnvironment environment;
    environment.ui = &ui;
    environment.documents = &documents;
    environment.status = &status;
    environment.settings = &settings;
    environment.viewSlots = &viewSlots;
    environment.documentStack = new QWidget;
    environment.home = new QLabel(QStringLiteral("home"));
    environment.activityActions.ui = &ui;
    environment.activityActions.status = &status;
    environment.activityActions.hideSidebar = [this] { ui.setFindVisible(false); };
    environment.liveRunning = [this] { return liveRunning; };
    root = std::make_unique<RootView>(environment);
    root->resize(size);
    root->show();
    QCoreApplication::processEvents();
  }
  void click(ActivityBar::Item item) {
    QTest::mouseClick(root->activityBar()->button(item), Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  UIStore ui;
  DocumentStore documents;
  StatusStore status;
  SettingsStore settings;
  ViewSlots viewSlots;
  bool liveRunning = false;
  std::unique_ptr<RootView> root;
};
}  // namespace

TEST_F(RootViewTest, HidingTheActivityBarHidesTheSideColumnToo) {
  build();
  documents.setTabs({DocumentTabState{}});
  ui.setShowAgentPanel(true);
  ASSERT_TRUE(root->sideColumn() && root->sideColumn()->isVisible());
  EXPECT_TRUE(root->activityBar()->isVisible());
  ui.setActivityBarVisible(false);
  EXPECT_FALSE(root->activityBar()->isVisible());
  EXPECT_FALSE(root->sideColumn() && root->sideColumn()->isVisible());
  ui.setActivityBarVisible(true);
  EXPECT_TRUE(root->sideColumn() && root->sideColumn()->isVisible());
}

TEST_F(RootViewTest, ClicksReportPanelsOpenTheSidebarAndToggleSettings) {
  build();
  click(ActivityBar::Item::quiz);
  EXPECT_EQ(status.current(), "Quiz panel shown");
  EXPECT_EQ(root->sideColumnKind(), RootLayout::SideColumn::studyPanel);
  ASSERT_TRUE(root->sideColumn());
  EXPECT_TRUE(root->sideColumn()->findChild<QLabel*>()->text().contains("not available yet"))
      << "an empty slot the reader opened says so";

  click(ActivityBar::Item::files);
  EXPECT_EQ(root->sideColumnKind(), RootLayout::SideColumn::sidebar);
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_EQ(root->sideColumn()->width(), 300);

  click(ActivityBar::Item::audio);
  click(ActivityBar::Item::audio);
  EXPECT_EQ(status.current(), "Audio panel hidden");
  click(ActivityBar::Item::search);
  EXPECT_EQ(status.current(), "Search");

  click(ActivityBar::Item::settings);
  EXPECT_EQ(ui.activeModal(), ActiveModal::settings);
  EXPECT_TRUE(root->activityBar()->button(ActivityBar::Item::settings)->isActive());
  click(ActivityBar::Item::settings);
  EXPECT_FALSE(ui.activeModal());
}

TEST_F(RootViewTest, TheWarmTintLiesOverPdfsInDarkModeOnly) {
  build();
  DocumentAreaView* area = root->documentArea();
  ui.setIsDarkMode(true);
  documents.beginOpeningDocument();  // keeps the document area in place of the home
  EXPECT_TRUE(area->tint()->isVisible()) << "no document: the tint is over the empty stack";
  documents.setDriver(std::make_shared<StubDriver>(false));
  documents.setTabs({DocumentTabState{}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(area->tint()->isVisible());
  EXPECT_DOUBLE_EQ(area->tint()->opacity(), DarkTintView::darkOpacity);
  EXPECT_TRUE(area->tint()->testAttribute(Qt::WA_TransparentForMouseEvents));
  ui.setIsDarkMode(false);
  EXPECT_DOUBLE_EQ(area->tint()->opacity(), 0);
  ui.setIsDarkMode(true);
  documents.setDriver(std::make_shared<StubDriver>(true));
  EXPECT_FALSE(area->tint()->isVisible());
}

TEST_F(RootViewTest, ModalsSitInTheirPlacesAndEmptySlotsOfferClose) {
  viewSlots.set(ViewSlot::statusHistory, [](QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setFixedSize(500, 200);
    return view;
  });
  build();
  documents.setTabs({DocumentTabState{}});
  DocumentAreaView* area = root->documentArea();
  ui.setActiveModal(ActiveModal::statusHistory);
  ASSERT_TRUE(area->modal());
  EXPECT_EQ(area->modal()->geometry().bottom(), area->rect().bottom() - 12) << "the history sits at the bottom";
  EXPECT_EQ(area->modal()->geometry().center().x(), area->rect().center().x());

  // Straight to another modal, no empty step; its slot is empty, so a panel with Close.
  ui.setActiveModal(ActiveModal::quiz);
  ASSERT_TRUE(area->modal());
  EXPECT_EQ(area->modal()->geometry(), area->rect().adjusted(28, 28, -28, -28));
  auto* close = area->modal()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
  ASSERT_TRUE(close);
  close->click();
  EXPECT_FALSE(ui.activeModal());
  EXPECT_FALSE(area->modal());
}

TEST(RootViewPlacementTest, PlacementsInsetTheModal) {
  const QRect area(0, 0, 800, 600);
  const QSize size(300, 100);
  EXPECT_EQ(DocumentAreaView::modalRect(ActiveModal::speedReader, size, area), QRect(250, 14, 300, 100));
  EXPECT_EQ(DocumentAreaView::modalRect(ActiveModal::documentMap, size, area), QRect(250, 488, 300, 100));
  EXPECT_EQ(DocumentAreaView::modalRect(ActiveModal::recentLibrary, size, area), QRect(250, 250, 300, 100));
  // Settings keeps 18 at the sides and 24 above and below, even when it wants more.
  EXPECT_EQ(DocumentAreaView::modalRect(ActiveModal::settings, QSize(900, 700), area), QRect(18, 24, 764, 552));
}

TEST_F(RootViewTest, TheAudioItemShowsTheRecordingDotOnlyWhileLiveRuns) {
  build();
  ActivityBarView* bar = root->activityBar();
  EXPECT_FALSE(bar->button(ActivityBar::Item::audio)->showsRecordingDot());
  liveRunning = true;
  bar->refresh();
  EXPECT_TRUE(bar->button(ActivityBar::Item::audio)->showsRecordingDot());
  EXPECT_FALSE(bar->button(ActivityBar::Item::quiz)->showsRecordingDot());
  liveRunning = false;
  bar->refresh();
  EXPECT_FALSE(bar->button(ActivityBar::Item::audio)->showsRecordingDot());
}

TEST_F(RootViewTest, DocumentOverlaysFollowTheirConditionsAndTheXRayPanelSitsTopTrailing) {
  struct Panel : RootLayout::XRayStore {
    bool isVisible() const override { return visible; }
    void setVisible(bool value) override { visible = value; }
    void close() override { visible = false; }
    bool visible = false;
  } xray;
  const auto fixed = [](QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setFixedSize(200, 80);
    return view;
  };
  for (ViewSlot slot : {ViewSlot::xrayPanel, ViewSlot::findOverlay, ViewSlot::regionBanner}) viewSlots.set(slot, fixed);
  RootViewEnvironment environment;
  environment.ui = &ui;
  environment.documents = &documents;
  environment.status = &status;
  environment.settings = &settings;
  environment.viewSlots = &viewSlots;
  environment.documentStack = new QWidget;
  environment.xray = &xray;
  environment.activityActions.ui = &ui;
  environment.activityActions.status = &status;
  RootView view(environment);
  view.resize(1000, 600);
  view.show();
  QCoreApplication::processEvents();
  DocumentAreaView* area = view.documentArea();
  EXPECT_FALSE(area->overlay(ViewSlot::xrayPanel));
  xray.visible = true;
  area->sync();
  QWidget* panel = area->overlay(ViewSlot::xrayPanel);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->geometry().topRight(), QPoint(area->width() - 13, 12));

  // The floating find bar only for the search in overlay presentation.
  ui.setLeftSidebarTab(LeftSidebarTab::search);
  ui.setSearchPresentation(SearchPresentation::overlay);
  ui.setFindVisible(true);
  EXPECT_TRUE(area->overlay(ViewSlot::findOverlay));
  ui.setSearchPresentation(SearchPresentation::sidebar);
  EXPECT_FALSE(area->overlay(ViewSlot::findOverlay));

  ui.setVisualRegionSelectionMode(true);
  ASSERT_TRUE(area->overlay(ViewSlot::regionBanner));
  EXPECT_EQ(area->overlay(ViewSlot::regionBanner)->y(), 18);
  ui.setVisualRegionSelectionMode(false);
  EXPECT_FALSE(area->overlay(ViewSlot::regionBanner));
}

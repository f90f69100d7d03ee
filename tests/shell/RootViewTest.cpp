/*
 * Drives a root view through the stores it watches and checks which child widgets it then shows,
 * where they sit and how they come and go. The fixture owns the stores and hands out an
 * environment that points at them; a test registers its slot factories, builds a view, changes a
 * store and reads the outcome back from the view. Motion is reduced by an environment variable
 * unless a test turns it on, and animated tests step their frames by hand. The placement test
 * needs no widgets and compares plain rectangles, while the tint test compares rendered images
 * pixel by pixel.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "persistence/SettingsStore.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/LiveRecordingIndicator.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RegionCopyToastHUD.h"
#include "shell/views/RegionOCRProgressHUD.h"
#include "shell/views/RegionSelectionHint.h"
#include "shell/views/RegionSelectionReporter.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualAnimationDriver.h"
#include "support/ManualClockFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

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
  // An empty content value is enough here, because its presence alone marks the document as web.
  // docType() follows the same flag, so the two answers cannot disagree.
  std::optional<WebDocumentContent> webDocument() const override {
    return web_ ? std::optional(WebDocumentContent{}) : std::nullopt;
  }
  QString docType() const override { return web_ ? QStringLiteral("markdown") : QStringLiteral("pdf"); }

 private:
  bool web_;
};

// Keeps the stores alive around the view and leaves building to the test body, since several tests
// must register slots, open tabs or change the motion variable before the view exists.
class RootViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Set before a view exists, so tests that are not about motion see overlays arrive and leave
    // without stepping frames. The motion tests overwrite it with 0.
    qputenv("TARNWICK_REDUCE_MOTION", "1");
  }
  void TearDown() override {
    // The view goes first, while the stores and callbacks it was given are still alive and before
    // the base fixture takes down its own part.
    root.reset();
    qunsetenv("TARNWICK_REDUCE_MOTION");
    ManualClockTest::TearDown();
  }
  // What every root view here is given: the stores, the slots, a plain document stack and the
  // activity bar's stores.
  RootViewEnvironment baseEnvironment() {
    RootViewEnvironment environment;
    environment.ui = &ui;
    environment.documents = &documents;
    environment.status = &status;
    environment.settings = &settings;
    environment.viewSlots = &viewSlots;
    // A new widget on each call, because a widget has one parent at a time and two root views
    // could not both hold the same stack.
    environment.documentStack = new QWidget;
    environment.activityActions.ui = &ui;
    environment.activityActions.status = &status;
    return environment;
  }
  // Builds the usual view, with a ready-made home. Slots a test needs are registered on viewSlots
  // before this call; tests that need other callbacks start from baseEnvironment() instead and
  // build their own view.
  void build(QSize size = QSize(1100, 700)) {
    RootViewEnvironment environment = baseEnvironment();
    homeView = new QLabel(QStringLiteral("home"));
    environment.home = homeView;
    // The sidebar is opened by the find-visible flag, so closing it from the activity bar means
    // clearing that flag.
    environment.activityActions.hideSidebar = [this] { ui.setFindVisible(false); };
    // The name inside the lambda is the fixture's bool, read at the moment of asking. A test can
    // therefore flip it after the view is built.
    environment.liveRunning = [this] { return liveRunning; };
    environment.completeVisualRegionSelection = [this](const VisualRegionSelection& selection) {
      completedRegions.append(selection);
    };
    root = std::make_unique<RootView>(environment);
    root->resize(size);
    root->show();
    // Layout requests are posted events, so sizes and positions are settled only once these have
    // been delivered.
    QCoreApplication::processEvents();
  }
  // Sends a real mouse click to the item's button, so the button's own handling is tested together
  // with the store changes that follow.
  void click(ActivityBar::Item item) {
    QTest::mouseClick(root->activityBar()->button(item), Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  UIStore ui;
  DocumentStore documents;
  // Runs on the base fixture's hand-moved clock: a toast shown for 1 s ends when a test calls
  // advance(1.1), with no real waiting. The base is constructed before this member, so the clock
  // already exists here.
  StatusStore status{clock};
  SettingsStore settings;
  ViewSlots viewSlots;
  bool liveRunning = false;
  // Selections in the order the view handed them on, which lets a test check both their values and
  // that none was reported twice.
  QList<VisualRegionSelection> completedRegions;
  QWidget* homeView = nullptr;
  // Declared after the stores because members are destroyed in reverse order: the view must go
  // before the stores its environment points to.
  std::unique_ptr<RootView> root;
};

// Stands in for the viewer's region overlay: reports a drag when asked.
class FakeRegionOverlay : public QWidget, public RegionSelectionReporter {
 public:
  using QWidget::QWidget;
  void setOnSelection(Handler handler) override { handler_ = std::move(handler); }
  // Calls the handler directly, so its effects are visible as soon as this returns. Without a
  // handler the drag is dropped.
  void finishDrag(const VisualRegionSelection& selection) {
    if (handler_) handler_(selection);
  }

 private:
  Handler handler_;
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
  // Either a missing column or a hidden one passes. The agent panel flag is left on, which is why
  // showing the bar again is enough to bring the column back.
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
  // The sidebar and the study panel share one column, so opening files must also switch the agent
  // panel off.
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_EQ(root->sideColumn()->width(), 300);

  click(ActivityBar::Item::audio);
  // The click on files closed the panel, so the first click on audio opens it and this second one
  // hides it. The status line shows the result of the last click.
  click(ActivityBar::Item::audio);
  EXPECT_EQ(status.current(), "Audio panel hidden");
  click(ActivityBar::Item::search);
  EXPECT_EQ(status.current(), "Search");

  click(ActivityBar::Item::settings);
  EXPECT_EQ(ui.activeModal(), ActiveModal::settings);
  // The settings button gets its active look from the open modal rather than from a side panel.
  EXPECT_TRUE(root->activityBar()->button(ActivityBar::Item::settings)->isActive());
  click(ActivityBar::Item::settings);
  EXPECT_FALSE(ui.activeModal());
}

TEST_F(RootViewTest, AModalOpenedOnTheHomeIsShownAndClosingItBringsTheHomeBack) {
  build();
  ASSERT_TRUE(root->showsHome());
  QWidget* home = homeView;
  ASSERT_TRUE(home && home->isVisible());
  // With no tab open the home fills the window. The modal is held by the document area, so that
  // area has to take the home's place for as long as the modal is open.
  ui.setActiveModal(ActiveModal::recentLibrary);
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->documentArea()->modal());
  EXPECT_TRUE(root->documentArea()->modal()->isVisible()) << "the new-tab modal shows with no tab open";
  EXPECT_FALSE(home->isVisible());
  ui.setActiveModal(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(root->documentArea()->isVisible());
}

// A start that opens a document never builds the new-tab home; it is made, once, when the last
// tab closes, and shown from then on.
TEST_F(RootViewTest, TheHomeIsMadeTheFirstTimeItIsShown) {
  int made = 0;
  QLabel* madeHome = nullptr;
  RootViewEnvironment environment = baseEnvironment();
  environment.makeHome = [&] {
    ++made;
    madeHome = new QLabel(QStringLiteral("home"));
    return madeHome;
  };
  // Tabs are set before the view is constructed; otherwise it would start on the home and ask for
  // one at once.
  documents.setTabs({DocumentTabState{}});
  root = std::make_unique<RootView>(environment);
  root->resize(1100, 700);
  root->show();
  QCoreApplication::processEvents();
  ASSERT_FALSE(root->showsHome());
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(root->documentArea()->isVisible());

  documents.setTabs({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->showsHome());
  ASSERT_EQ(made, 1);
  EXPECT_TRUE(madeHome->isVisible());
  documents.setTabs({DocumentTabState{}});
  QCoreApplication::processEvents();
  // Closing the last tab a second time must show the home made the first time, so the count stays
  // at 1.
  documents.setTabs({});
  QCoreApplication::processEvents();
  EXPECT_EQ(made, 1) << "made again";
  EXPECT_TRUE(madeHome->isVisible());
}

TEST_F(RootViewTest, TheWarmTintLiesOverPdfsInDarkModeOnly) {
  build();
  DocumentAreaView* area = root->documentArea();
  ui.setIsDarkMode(true);
  // isVisible() is true only when the parents are visible too, so the tint can be checked only
  // while the document area is on screen.
  documents.beginOpeningDocument();  // keeps the document area in place of the home
  EXPECT_TRUE(area->tint()->isVisible()) << "no document: the tint is over the empty stack";
  documents.setDriver(std::make_shared<StubDriver>(false));
  documents.setTabs({DocumentTabState{}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(area->tint()->isVisible());
  EXPECT_DOUBLE_EQ(area->tint()->opacity(), DarkTintView::darkOpacity);
  // The tint covers the document, so mouse events have to pass through it to reach the page below.
  EXPECT_TRUE(area->tint()->testAttribute(Qt::WA_TransparentForMouseEvents));
  ui.setIsDarkMode(false);
  // Light mode is checked by the opacity, not by visibility: at 0 the tint changes nothing it
  // covers.
  EXPECT_DOUBLE_EQ(area->tint()->opacity(), 0);
  ui.setIsDarkMode(true);
  // Dark mode is still on, so the change of driver alone must hide the tint: web content goes
  // without it.
  documents.setDriver(std::make_shared<StubDriver>(true));
  EXPECT_FALSE(area->tint()->isVisible());
}

TEST_F(RootViewTest, ModalsSitInTheirPlacesAndEmptySlotsOfferClose) {
  viewSlots.set(ActiveModal::statusHistory, [](QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setFixedSize(500, 200);
    return view;
  });
  build();
  documents.setTabs({DocumentTabState{}});
  // The side column takes its part of the window; a modal has the whole window all the same.
  ui.setShowAgentPanel(true);
  QCoreApplication::processEvents();
  DocumentAreaView* area = root->documentArea();
  // Proves that the column really takes space. If the two widths were equal, the checks below
  // could not tell a modal placed in the window from one placed in the document area.
  ASSERT_LT(area->width(), root->width());
  ui.setActiveModal(ActiveModal::statusHistory);
  ASSERT_TRUE(area->modal());
  EXPECT_EQ(area->modal()->parentWidget(), root.get());
  // QRect::bottom() is the last row inside. In a window 700 high that is 699, so the history ends
  // at row 687 and, being 200 high, starts at row 488.
  EXPECT_EQ(area->modal()->geometry().bottom(), root->rect().bottom() - 12) << "the history sits at the bottom";
  EXPECT_EQ(area->modal()->geometry().center().x(), root->rect().center().x());

  // Straight to another modal, no empty step; its slot is empty, so a panel with Close.
  ui.setActiveModal(ActiveModal::quiz);
  ASSERT_TRUE(area->modal());
  EXPECT_EQ(area->modal()->geometry(), root->rect().adjusted(28, 28, -28, -28));
  auto* close = area->modal()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
  ASSERT_TRUE(close);
  // The button acts on the store, and the modal leaves as a result of that change. Both are
  // expected before any event is processed.
  close->click();
  EXPECT_FALSE(ui.activeModal());
  EXPECT_FALSE(area->modal());

  // The speed reader stays beside the text it reads.
  ui.setActiveModal(ActiveModal::speedReader);
  ASSERT_TRUE(area->modal());
  // Its parent is the document area instead of the window, so an open side column narrows the room
  // it is placed in.
  EXPECT_EQ(area->modal()->parentWidget(), area);
}

// The rectangles follow from the sizes alone. Centring 300 in 800 gives x 250 in the first three
// cases; y is 14 from the top, 600 - 100 - 12 = 488 from the bottom, and (600 - 100) / 2 = 250 in
// the middle.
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
  // The running state comes from a callback, and changing the bool tells nobody, so the bar has to
  // be asked to look again.
  bar->refresh();
  EXPECT_TRUE(bar->button(ActivityBar::Item::audio)->showsRecordingDot());
  EXPECT_FALSE(bar->button(ActivityBar::Item::quiz)->showsRecordingDot());
  liveRunning = false;
  bar->refresh();
  EXPECT_FALSE(bar->button(ActivityBar::Item::audio)->showsRecordingDot());
}

// The pointer on the Audio item is the first sign of narration; on any other item it is none.
TEST_F(RootViewTest, ThePointerOnTheAudioItemAnticipatesNarration) {
  int signs = 0;
  RootViewEnvironment environment = baseEnvironment();
  environment.home = new QLabel(QStringLiteral("home"));
  environment.activityActions.anticipateSpeech = [&signs] { ++signs; };
  root = std::make_unique<RootView>(environment);
  root->resize(1100, 700);
  root->show();
  QCoreApplication::processEvents();
  ActivityBarView* bar = root->activityBar();
  QEvent enter(QEvent::Enter);
  // sendEvent() delivers at once and does not take ownership, so one event on the stack can serve
  // both buttons and the counter can be read straight after.
  QCoreApplication::sendEvent(bar->button(ActivityBar::Item::quiz), &enter);
  EXPECT_EQ(signs, 0);
  QCoreApplication::sendEvent(bar->button(ActivityBar::Item::audio), &enter);
  EXPECT_EQ(signs, 1);
}

TEST_F(RootViewTest, DocumentOverlaysFollowTheirConditionsAndTheXRayPanelSitsTopTrailing) {
  // Plain flags with no change signal, which is why the test calls sync() after setting one. It is
  // declared before the view so that it outlives it.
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
  RootViewEnvironment environment = baseEnvironment();
  environment.xray = &xray;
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
  // Inclusive pixels again: the area's last column is width - 1, so width - 13 leaves a gap of 12,
  // the same as at the top.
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

TEST_F(RootViewTest, AFinishedRegionDragGoesToTheApplicationState) {
  viewSlots.set(ViewSlot::regionOverlay, [](QWidget* parent) { return new FakeRegionOverlay(parent); });
  build();
  // dynamic_cast is needed because the fake has no Q_OBJECT macro, without which qobject_cast
  // cannot be used on it. The overlay is expected straight after build(), with no selection mode
  // turned on.
  auto* overlay = dynamic_cast<FakeRegionOverlay*>(root->documentArea()->overlay(ViewSlot::regionOverlay));
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->geometry(), root->documentArea()->rect()) << "the overlay covers the document area";
  const VisualRegionSelection selection{3, QRectF(10, 20, 30, 40), QRectF(1, 2, 3, 4)};
  overlay->finishDrag(selection);
  // Comparing the whole list shows that the drag arrived once and with its page and both
  // rectangles unchanged.
  EXPECT_EQ(completedRegions, QList<VisualRegionSelection>({selection}));
}

TEST_F(RootViewTest, RegionToolsTakeTheirPlacesOverTheDocument) {
  viewSlots.set(ViewSlot::regionBanner, [](QWidget* parent) { return new RegionSelectionHint(parent); });
  viewSlots.set(ViewSlot::regionActionStrip,
                [this](QWidget* parent) { return new RegionActionStrip(ui, status, settings, {}, parent); });
  viewSlots.set(ViewSlot::regionOCRProgress, [](QWidget* parent) { return new RegionOCRProgressHUD(parent); });
  // The factory takes its text from the store when the toast is created. value_or() covers the
  // case of no message, so building the view is possible even then.
  viewSlots.set(ViewSlot::regionCopyToast, [this](QWidget* parent) {
    return new RegionCopyToastHUD(ui.regionCopyToast().value_or(QString()), parent);
  });
  viewSlots.set(ViewSlot::floatingRegion, [this](QWidget* parent) { return new FloatingRegionHUD(ui, {}, parent); });
  build();
  documents.setTabs({DocumentTabState{}});
  DocumentAreaView* area = root->documentArea();

  // The hint, the same whatever the drag is for.
  for (RegionToolIntent intent : {RegionToolIntent::inspect, RegionToolIntent::textBox}) {
    ui.setRegionToolIntent(intent);
    ui.setVisualRegionSelectionMode(true);
    auto* hint = qobject_cast<RegionSelectionHint*>(area->overlay(ViewSlot::regionBanner));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->titleLabel()->text(), "Drag to select a visual region");
    ui.setVisualRegionSelectionMode(false);
    EXPECT_FALSE(area->overlay(ViewSlot::regionBanner));
  }

  // The strip: not while a new region is being dragged out, even with an older one selected.
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 80, 40), {}});
  ui.setVisualRegionSelectionMode(true);
  EXPECT_FALSE(root->regionActionStrip());
  ui.setVisualRegionSelectionMode(false);
  auto* strip = qobject_cast<RegionActionStrip*>(root->regionActionStrip());
  ASSERT_TRUE(strip);
  EXPECT_TRUE(strip->isVisible());
  // The widget is larger than the card it draws, to leave room for the shadow. Adding the top
  // margin to its y gives the card's own edge, which is what sits 16 from the top.
  EXPECT_EQ(strip->y() + strip->shadowMargins().top(), 16);
  EXPECT_NEAR(strip->geometry().center().x(), root->width() / 2, 1);
  // A toast raised meanwhile lies over the strip.
  status.showHotkeyToast(QStringLiteral("Saved"), std::nullopt, std::chrono::seconds(1));
  ASSERT_TRUE(root->toast());
  // Qt draws later children over earlier ones, so a higher index in the child list means the toast
  // lies on top.
  EXPECT_GT(root->children().indexOf(root->toast()), root->children().indexOf(strip));
  ui.setVisualRegionSelection(std::nullopt);
  EXPECT_FALSE(root->regionActionStrip());

  // The reading panel and the copy toast, 58 below the top of the document area, centred.
  ui.setRegionOCRInProgress(true);
  auto* progress = qobject_cast<RegionOCRProgressHUD*>(area->overlay(ViewSlot::regionOCRProgress));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->y() + progress->shadowMargins().top(), 58);
  EXPECT_NEAR(progress->geometry().center().x(), area->width() / 2, 1);
  ui.setRegionOCRInProgress(false);
  EXPECT_FALSE(area->overlay(ViewSlot::regionOCRProgress));
  ui.setRegionCopyToast(QStringLiteral("Image copied to clipboard"));
  auto* toast = qobject_cast<RegionCopyToastHUD*>(area->overlay(ViewSlot::regionCopyToast));
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->message(), "Image copied to clipboard");
  EXPECT_EQ(toast->y() + toast->shadowMargins().top(), 58);
  ui.setRegionCopyToast(std::nullopt);
  EXPECT_FALSE(area->overlay(ViewSlot::regionCopyToast));

  // The floating region, at the top-trailing corner moved by its offset.
  QImage picture(100, 50, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  ui.setFloatingRegionSize(QSizeF(100, 50));
  ui.setFloatingRegionImage(picture);
  auto* hud = qobject_cast<FloatingRegionHUD*>(area->overlay(ViewSlot::floatingRegion));
  ASSERT_TRUE(hud);
  // pictureRect() is in the widget's own coordinates; adding the widget's position puts the
  // picture into the document area, where the insets are measured.
  const QRect shown = hud->pictureRect().translated(hud->pos());
  EXPECT_EQ(shown.topRight(),
            QPoint(area->width() - 1 - FloatingRegionHUD::restingInset, FloatingRegionHUD::restingInset));
  ui.setFloatingRegionOffset(QSizeF(-30, 40));
  // The same widget is moved rather than replaced. The offset is added to the resting corner, so a
  // width of -30 goes left, away from the edge, and a height of 40 goes down.
  EXPECT_EQ(hud->pictureRect().translated(hud->pos()).topRight(), shown.topRight() + QPoint(-30, 40));
  ui.setFloatingRegionImage(std::nullopt);
  EXPECT_FALSE(area->overlay(ViewSlot::floatingRegion));
}

namespace {
// A plain view of a fixed size for a slot.
QWidget* fixedView(QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setFixedSize(200, 60);
  return view;
}
}  // namespace

// One loop runs seven overlays through the same steps: in with motion, out with motion, then in
// and out with motion reduced. Each row supplies the way to show and hide its overlay, the way to
// find it, and the motion it should use.
TEST_F(RootViewTest, OverlaysComeAndGoWithTheirMotionUnlessMotionIsReduced) {
  for (ViewSlot slot : {ViewSlot::chipStrip, ViewSlot::omnibar, ViewSlot::regionActionStrip, ViewSlot::regionCopyToast,
                        ViewSlot::regionOCRProgress, ViewSlot::findOverlay}) {
    viewSlots.set(slot, fixedView);
  }
  build();
  documents.setTabs({DocumentTabState{}});
  DocumentAreaView* area = root->documentArea();
  const struct {
    const char* name;
    std::function<void(bool)> show;
    std::function<QWidget*()> view;
    Motion motion;
  } cases[] = {
      {"toast",
       [this](bool on) {
         if (on) {
           status.showHotkeyToast(QStringLiteral("Saved"), std::nullopt, std::chrono::seconds(1));
         } else {
           // A toast has no switch for hiding, so the clock is moved past its one second instead.
           advance(1.1);
         }
       },
       [this] { return root->toast(); }, Motion::easeInOut(160ms)},
      {"region strip",
       [this](bool on) {
         ui.setVisualRegionSelection(on ? std::optional(VisualRegionSelection{0, QRectF(0, 0, 50, 50), {}})
                                        : std::nullopt);
       },
       [this] { return root->regionActionStrip(); }, Motion::easeInOut(160ms)},
      {"copy toast",
       [this](bool on) { ui.setRegionCopyToast(on ? std::optional(QStringLiteral("Copied")) : std::nullopt); },
       [area] { return area->overlay(ViewSlot::regionCopyToast); }, Motion::easeInOut(200ms)},
      {"reading panel", [this](bool on) { ui.setRegionOCRInProgress(on); },
       [area] { return area->overlay(ViewSlot::regionOCRProgress); }, Motion::easeInOut(200ms)},
      {"find bar",
       [this](bool on) {
         ui.setLeftSidebarTab(LeftSidebarTab::search);
         ui.setSearchPresentation(SearchPresentation::overlay);
         ui.setFindVisible(on);
       },
       [area] { return area->overlay(ViewSlot::findOverlay); }, Motion::easeInOut(160ms)},
      {"omnibar", [this](bool on) { ui.setOmnibarVisible(on); }, [this] { return root->omnibar(); },
       Motion::spring(0.28, 0.9)},
      {"chips", [this](bool on) { ui.setChipsCollapsed(!on); }, [this] { return root->chipStrip(); },
       Motion::spring(0.22, 0.92)},
  };
  // The strip starts collapsed so that showing the chips in the last row is a real change with
  // something to animate.
  ui.setChipsCollapsed(true);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The variable is changed after the view was built and again within each round, so it has to
    // take effect at the next change, not just at construction.
    qputenv("TARNWICK_REDUCE_MOTION", "0");
    ManualAnimationDriver frames;
    test.show(true);
    // Empties itself when the widget is deleted. That separates gone from the layout, where
    // test.view() is already null, from really destroyed, where this is null as well.
    QPointer<QWidget> view = test.view();
    ASSERT_TRUE(view);
    ASSERT_TRUE(OverlayTransition::of(view));
    frames.advance(0);
    // Half of the row's own total, so the same check serves the short eases and the springs, whose
    // lengths differ.
    frames.advance(test.motion.totalMs() / 2);
    EXPECT_TRUE(OverlayTransition::of(view)->isRunning()) << "still on its way in half way through";
    frames.advance(test.motion.totalMs());
    EXPECT_FALSE(OverlayTransition::of(view)->isRunning());
    // An effect left behind would keep the widget rendering through it after the motion has ended.
    EXPECT_FALSE(view->graphicsEffect());

    test.show(false);
    EXPECT_FALSE(test.view()) << "gone from the layout at once";
    ASSERT_TRUE(view) << "but still drawn on its way out";
    // While it fades out the overlay is only a picture, so clicks must reach what lies below it.
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    frames.advance(0);
    frames.advance(test.motion.totalMs() + 20);
    // deleteLater() waits for an event loop, and none is running in a test, so the deferred
    // deletions are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);

    // Reduced motion: in and out at once; the omnibar only fades, nothing about a fade moves.
    qputenv("TARNWICK_REDUCE_MOTION", "1");
    test.show(true);
    view = test.view();
    ASSERT_TRUE(view);
    // The names are compared through string_view, because == between two const char pointers would
    // compare addresses.
    const bool fades = std::string_view(test.name) == "omnibar";
    // For the other six rows there must be no transition object at all, not one that has merely
    // finished.
    EXPECT_EQ(bool(OverlayTransition::of(view)), fades);
    if (fades) {
      frames.advance(0);
      frames.advance(100);
      EXPECT_TRUE(OverlayTransition::of(view)->isRunning()) << "fading in";
      frames.advance(220);
    }
    test.show(false);
    if (fades) {
      frames.advance(0);
      frames.advance(220);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
  }
}

TEST_F(RootViewTest, TheChipStripStaysInItsBandWhenTheCommandBarUnderItGrows) {
  viewSlots.set(ViewSlot::chipStrip, fixedView);
  QPointer<QWidget> bar;
  // The factory keeps a pointer to the bar it makes, so the test can resize it later. QPointer
  // goes empty if the view deletes the bar.
  viewSlots.set(ViewSlot::commandBar, [&bar](QWidget* parent) {
    bar = new QWidget(parent);
    bar->setFixedHeight(40);
    return bar.data();
  });
  build();
  documents.setTabs({DocumentTabState{}});
  ui.setChipsCollapsed(false);
  QCoreApplication::processEvents();
  QWidget* strip = root->chipStrip();
  auto* band = root->findChild<QWidget*>(QStringLiteral("chipBand"));
  ASSERT_TRUE(strip && band && bar);
  // The bar grows from 40 to 90 and then shrinks to 30, so the band has to follow it both ways.
  for (int height : {40, 90, 30}) {
    SCOPED_TRACE(height);
    bar->setFixedHeight(height);
    QCoreApplication::processEvents();
    // bottom() is the last row inside the band, so one more is the first row of the bar: they
    // touch with no gap and no overlap.
    EXPECT_EQ(band->geometry().bottom() + 1, bar->geometry().top());
    // geometry() is relative to the parent, so this comparison holds as long as the strip and the
    // band have the same parent. Making the strip a child of the band would call for mapping
    // first.
    EXPECT_TRUE(band->geometry().contains(strip->geometry())) << "the chips stay off the command bar";
  }
}

TEST_F(RootViewTest, TheSideColumnSlidesOpenAndShutBesideTheActivityBar) {
  qputenv("TARNWICK_REDUCE_MOTION", "0");
  build();
  documents.setTabs({DocumentTabState{}});
  ManualAnimationDriver frames;
  // The named widget is the container that widens and narrows and stays for the life of the view.
  // root->sideColumn() is the content inside it, which is null while the column is shut.
  QWidget* column = root->findChild<QWidget*>(QStringLiteral("sideColumn"));
  ASSERT_TRUE(column);
  // Measured while the column is shut, so it is the width the document must give up 301 of and
  // later get back.
  const int documentWidth = root->documentArea()->width();
  ui.setLeftSidebarTab(LeftSidebarTab::files);
  ui.setFindVisible(true);
  QPointer<QWidget> sidebar = root->sideColumn();
  ASSERT_TRUE(sidebar);
  frames.advance(0);
  frames.advance(60);
  QCoreApplication::processEvents();
  EXPECT_GT(column->width(), 0);
  EXPECT_LT(column->width(), 301) << "part of the way open";
  // The content keeps its full width and is held to the container's right edge. With the container
  // 120 wide, for example, a sidebar of 300 starts at x -180 and shows its right part; at 301 it
  // rests at x 1.
  EXPECT_EQ(sidebar->mapTo(root.get(), QPoint(sidebar->width(), 0)).x(), column->geometry().right() + 1)
      << "the sidebar rests against the activity bar and slides in from behind it";
  // With TARNWICK_GALLERY_SCREENSHOT naming a file, the half-open window is saved there.
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    EXPECT_TRUE(root->grab().save(screenshot));
  }
  frames.advance(RootMotion::panel().totalMs());
  QCoreApplication::processEvents();
  // The content is 300 wide and starts at x 1, which makes 301 for the container.
  EXPECT_EQ(column->width(), 301);
  EXPECT_EQ(root->documentArea()->width(), documentWidth - 301);

  ui.setFindVisible(false);
  EXPECT_FALSE(root->sideColumn());
  frames.advance(0);
  frames.advance(60);
  // As with the overlays, the content leaves the view's answers at once but lives on until the
  // slide is over. Deleting it earlier would leave an empty column closing.
  EXPECT_TRUE(sidebar) << "kept while it slides out";
  frames.advance(RootMotion::panel().totalMs());
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(sidebar);
  EXPECT_FALSE(column->isVisible());
  EXPECT_EQ(root->documentArea()->width(), documentWidth);
}

TEST_F(RootViewTest, WithMotionReducedTheStudyPanelOnlyFadesIn) {
  build();
  documents.setTabs({DocumentTabState{}});
  // Installed before the panel is opened, so the fade starts on hand-stepped frames and stops
  // exactly where the test wants to measure it.
  ManualAnimationDriver frames;
  ui.setShowAgentPanel(true);
  QWidget* column = root->findChild<QWidget*>(QStringLiteral("sideColumn"));
  QCoreApplication::processEvents();
  EXPECT_EQ(column->width(), 301) << "open at once";
  OverlayTransition* fade = OverlayTransition::of(root->sideColumn());
  ASSERT_TRUE(fade);
  frames.advance(0);
  frames.advance(100);
  // Wide limits on purpose: they show that the fade is under way without tying the test to the
  // exact curve or length.
  EXPECT_GT(fade->progress(), 0.2);
  EXPECT_LT(fade->progress(), 0.8);
  // Already at its resting place in the column while the fade is still running.
  EXPECT_EQ(root->sideColumn()->x(), 1) << "it does not move";
}

TEST_F(RootViewTest, TheRecordingPillShowsWhileLiveRecordsOutOfSightAndBringsThePanelBack) {
  LiveModeStore live;
  RootViewEnvironment environment = baseEnvironment();
  environment.live = &live;
  environment.liveRunning = [&live] { return live.isRunning(); };
  RootView view(environment);
  view.resize(1000, 600);
  view.show();
  documents.setTabs({DocumentTabState{}});
  // A document is open but nothing is being recorded, so there is no pill yet.
  EXPECT_FALSE(view.recordingIndicator());

  live.setPhase(LiveModeStore::Phase::recording);
  live.setElapsedMs(65'000);
  LiveRecordingIndicator* pill = view.recordingIndicator();
  ASSERT_TRUE(pill);
  // 65,000 ms is 65 s, shown as one minute and two-digit seconds. The next change is read from the
  // same pointer, so the pill updates its text and is not rebuilt.
  EXPECT_EQ(pill->elapsed(), "1:05");
  EXPECT_TRUE(view.activityBar()->button(ActivityBar::Item::audio)->showsRecordingDot());
  live.setElapsedMs(66'000);
  EXPECT_EQ(pill->elapsed(), "1:06");
  // As with the floating region, the drawn pill is smaller than its widget, so the gaps are
  // measured from the drawn shape moved into window coordinates.
  const QRectF shown = pill->pillRect().translated(pill->pos());
  EXPECT_NEAR(shown.right(), view.activityBar()->x() - 12, 1) << "12 before the activity bar";
  EXPECT_NEAR(shown.bottom(), view.height() - 8, 1) << "8 from the bottom";
  // Within this test the name hides the fixture's settings store.
  const QWidget* settings = view.activityBar()->button(ActivityBar::Item::settings);
  EXPECT_FALSE(shown.intersects(QRectF(settings->mapTo(&view, QPoint()), settings->size())))
      << "the settings button stays clear";

  // mouseClick() wants a point in the pill's own coordinates, so the widget's position is taken
  // off again.
  QTest::mouseClick(pill, Qt::LeftButton, {}, shown.center().toPoint() - pill->pos());
  EXPECT_TRUE(live.visible());
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::audio);
  EXPECT_FALSE(view.recordingIndicator()) << "the panel shows the session now";

  // Only the session's own visible flag is turned off, and that is enough to bring the pill back
  // while the phase is still recording.
  live.setVisible(false);
  ASSERT_TRUE(view.recordingIndicator());
  live.setPhase(LiveModeStore::Phase::idle);
  EXPECT_FALSE(view.recordingIndicator());
  EXPECT_FALSE(view.activityBar()->button(ActivityBar::Item::audio)->showsRecordingDot());
}

TEST_F(RootViewTest, TheLiveOverlayShowsOnceInTheMiddleAndItsCloseClearsBothForms) {
  LiveModeStore live;
  RootViewEnvironment environment = baseEnvironment();
  environment.live = &live;
  RootView view(environment);
  view.resize(1000, 600);
  view.show();
  EXPECT_FALSE(view.liveOverlay());

  live.setExpanded(true);
  QPointer<QWidget> expanded = view.liveOverlay();
  ASSERT_TRUE(expanded);
  EXPECT_FALSE(view.liveOverlayIsReview());
  EXPECT_EQ(expanded->geometry().center(), view.rect().center());
  live.setReviewPresented(true);
  ASSERT_TRUE(view.liveOverlay());
  EXPECT_TRUE(view.liveOverlayIsReview()) << "both set: one overlay, for the review";
  // The replaced overlay waits for deferred deletion and stays a child of the view until then, so
  // without this step the count below could find two panels.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(expanded);
  EXPECT_EQ(view.findChildren<UnavailablePanel*>().size(), 1);

  auto* close = view.liveOverlay()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
  ASSERT_TRUE(close) << "no Live panel is registered yet, so the stand-in offers Close";
  close->click();
  EXPECT_FALSE(live.reviewPresented());
  // Close has to clear both flags. With only the review cleared, the expanded form would be due
  // again and the overlay would come straight back.
  EXPECT_FALSE(live.expanded());
  EXPECT_FALSE(view.liveOverlay());
}

TEST_F(RootViewTest, MarginCardsNeedTheRailAndAtLeastOneThread) {
  viewSlots.set(ViewSlot::marginCards, [](QWidget* parent) { return new QWidget(parent); });
  // Declared before the view because the callback reads it by reference for as long as the view
  // lives.
  bool threads = false;
  RootViewEnvironment environment = baseEnvironment();
  environment.hasPassageThreads = [&threads] { return threads; };
  RootView view(environment);
  view.resize(1000, 600);
  view.show();
  DocumentAreaView* area = view.documentArea();
  const struct {
    bool rail;
    bool threads;
    bool shown;
  } cases[] = {{true, false, false}, {true, true, true}, {false, true, false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "rail " << test.rail << ", threads " << test.threads);
    threads = test.threads;
    // Setting the opposite first makes the second call a real change in each row. The first two
    // rows both want the rail on, and nothing announces a change of the threads bool, so the
    // change of the rail is what makes the area ask again.
    ui.setShowThreadRail(!test.rail);
    ui.setShowThreadRail(test.rail);
    EXPECT_EQ(area->overlay(ViewSlot::marginCards) != nullptr, test.shown);
    if (test.shown) {
      EXPECT_EQ(area->overlay(ViewSlot::marginCards)->geometry(), area->rect());
    }
  }
}

TEST_F(RootViewTest, TheSideColumnTakesTheNewAppearanceWhenTheThemeChanges) {
  // The appearance is shared by the whole process, so the old value is kept and put back at the
  // end for the tests that follow.
  const Appearance before = Palette::appearance();
  // Starting from dark before the view is built makes the later light colour proof of a change
  // rather than of the starting state.
  Palette::setAppearance(Appearance::dark);
  build();
  documents.setTabs({DocumentTabState{}});
  ui.setShowAgentPanel(true);
  ASSERT_TRUE(root->sideColumn());
  EXPECT_EQ(root->sideColumn()->palette().color(QPalette::Window), Palette::canvas().dark);

  // What the theme does: the appearance first, then the application palette, whose change every
  // widget hears (the application sends it only from its running event loop, so here by hand).
  Palette::setAppearance(Appearance::light);
  QEvent paletteChange(QEvent::ApplicationPaletteChange);
  for (QWidget* widget : QApplication::allWidgets()) QCoreApplication::sendEvent(widget, &paletteChange);
  EXPECT_EQ(root->sideColumn()->palette().color(QPalette::Window), Palette::canvas().light);
  // The window colour in the palette is painted only while the background is filled automatically,
  // so the colour check alone would not prove that it can be seen.
  EXPECT_TRUE(root->sideColumn()->autoFillBackground());

  Palette::setAppearance(before);
}

namespace {
// A ground of many colours for the tint to lie over, a band of them translucent where asked.
class PatternedGround : public QWidget {
 public:
  using QWidget::QWidget;
  bool translucentBand = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Source mode replaces what is there, alpha included. The default mode would blend the
    // translucent pixels with the background already drawn and lose the alpha the test relies on.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < height(); ++y) {
      for (int x = 0; x < width(); ++x) {
        // The band covers rows 40 to 49 and runs through many alpha values: x 36 gives 252, and x
        // 37 gives 259 % 256 = 3.
        const int alpha = translucentBand && y >= 40 && y < 50 ? (x * 7) % 256 : 255;
        painter.setPen(QColor((x * 5) % 256, (y * 9) % 256, (x + y * 3) % 256, alpha));
        painter.drawPoint(x, y);
      }
    }
  }
};

// Returns the worst difference in a single channel, so one wrong pixel shows however many are
// right, and identical images give 0. The loops use the size of the first image, so the second
// must be at least as large.
int largestChannelDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}
}  // namespace

// Builds the expected picture with Qt's own multiply over the bare ground, then lets the tint draw
// over the same ground and compares the two. The ground is never shown on screen: render() draws a
// widget and its children without that.
TEST(DarkTintViewTest, TheTintMultipliesWhatLiesUnderItAsQtsMultiplyWould) {
  PatternedGround ground;
  ground.resize(130, 70);
  auto* tint = new DarkTintView(&ground);
  // It covers columns 3 to 123 and rows 2 to 62, so the pixels at (1, 1) and (127, 67) used below
  // lie outside it.
  tint->setGeometry(3, 2, 121, 61);  // leaves an edge of the ground untinted
  tint->setDark(true);
  ASSERT_DOUBLE_EQ(tint->opacity(), DarkTintView::darkOpacity);

  // Opaque and translucent pixels (drawn in place), and a format drawn by Qt's own multiply.
  for (const QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
    // RGB32 keeps no alpha, so the band is turned on for the other two formats alone.
    ground.translucentBand = format != QImage::Format_RGB32;
    QImage expected(ground.size(), format);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    expected.fill(Qt::transparent);
    // render() draws child widgets too, so the tint must be hidden or the expected picture would
    // be tinted twice.
    tint->hide();
    ground.render(&expected);
    {
      // The inner block ends the painter, and with it the painting, before the image is read.
      QPainter painter(&expected);
      painter.setCompositionMode(QPainter::CompositionMode_Multiply);
      painter.setOpacity(DarkTintView::darkOpacity);
      painter.fillRect(tint->geometry(), DarkTintView::color());
    }
    tint->show();
    QImage tinted(ground.size(), format);
    tinted.fill(Qt::transparent);
    ground.render(&tinted);
    // A difference of 1 leaves room for rounding, since the two ways of multiplying may round
    // differently.
    EXPECT_LE(largestChannelDifference(tinted, expected), 1) << "format " << format;
    // The tint changed what it lies over, and nothing beside it.
    QImage untinted(ground.size(), format);
    untinted.fill(Qt::transparent);
    tint->hide();
    ground.render(&untinted);
    // This pixel is inside the tint and above the translucent band, so it is opaque in all three
    // formats. Its colour is (44, 14, 150), which multiplying can visibly darken.
    EXPECT_NE(tinted.pixel(60, 30), untinted.pixel(60, 30));
    EXPECT_EQ(tinted.pixel(1, 1), untinted.pixel(1, 1));
    EXPECT_EQ(tinted.pixel(127, 67), untinted.pixel(127, 67));
  }
}

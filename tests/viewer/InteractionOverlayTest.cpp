/*
 * Checks the overlay that lies over the PDF view and lets the user drag out a region of a page.
 * The mode and the stored region live in the UI store, and changing them there drives the overlay:
 * whether it takes the mouse, its cursor and its outline. A finished drag goes out through a
 * callback, which the fixture collects in a list. Page positions come from the viewport
 * controller, and outline updates caused by viewport changes wait for the event loop, so tests
 * process events before they read the result.
 */
#include "ViewerTestSupport.h"
#include "app/state/UIStore.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/views/InteractionOverlayView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A 12-page document in a PDF view with the overlay over it, as the document area stacks them.
class InteractionOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    view = new PdfView(window.get());
    view->setGeometry(0, 0, 900, 700);
    // Created after the view under the same parent, so Qt stacks it on top and it gets the mouse
    // first unless it lets events through. Same origin and size as the view and the window, so all
    // three share coordinates.
    overlay = new InteractionOverlayView(ui, controller, window.get());
    overlay->setGeometry(0, 0, 900, 700);
    overlay->setOnSelection([this](const VisualRegionSelection& selection) { selections.append(selection); });
    window->show();
    view->setDocument(letterPages(12));
    view->setScaleFactor(1.0);
    controller.setPdfView(view);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Deletes the view and the overlay while the store and the controller the overlay was given
    // still exist.
    window.reset();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }

  // A mouse event straight to the overlay, at a point of its own (fractions kept).
  void send(QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
    const QPointF global = overlay->mapToGlobal(point);
    QMouseEvent event(type, point, point, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &event);
  }
  void drag(QPointF from, QPointF to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The stop halfway gives the overlay more than one move, as a real drag would.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // Where a page is in the overlay (which sits at the window's origin).
  QRectF page(int index) const { return *controller.pageWindowRect(index); }

  UIStore ui;
  TestViewportController controller;
  std::unique_ptr<QWidget> window;
  PdfView* view = nullptr;
  InteractionOverlayView* overlay = nullptr;
  QList<VisualRegionSelection> selections;
};
}  // namespace

// Both sides must reach 8: 7.9 by 40 and 40 by 7.9 are refused, 8 by 8 is taken. The accepted drag
// runs up and to the left, so the rectangle must come out with positive sides whatever the
// direction. At scale 1 the size on the page equals the size dragged.
TEST_F(InteractionOverlayTest, ADragOfEightByEightSelectsARegionOfThePageUnderIt) {
  ui.setVisualRegionSelectionMode(true);
  view->goToPage(4);
  QCoreApplication::processEvents();
  const QPointF start = page(4).center();
  drag(start, start + QPointF(7.9, 40));
  drag(start, start + QPointF(40, 7.9));
  EXPECT_TRUE(selections.isEmpty()) << "7.9 points in either direction is too small";
  drag(start + QPointF(8, 8), start);
  ASSERT_EQ(selections.size(), 1);
  EXPECT_EQ(selections[0].pageIndex, 4);
  EXPECT_NEAR(selections[0].pageRect.width(), 8, 0.01);
  EXPECT_NEAR(selections[0].pageRect.height(), 8, 0.01);
  EXPECT_FALSE(overlay->dragBand()) << "the band goes when the drag ends";
  EXPECT_FALSE(ui.visualRegionSelection()) << "the overlay never stores the selection itself";
}

TEST_F(InteractionOverlayTest, AReleaseOffThePagesSelectsNothingAndClearsTheBand) {
  ui.setVisualRegionSelectionMode(true);
  view->goToPage(4);
  QCoreApplication::processEvents();
  const QRectF above = page(4);
  const QRectF below = page(5);
  ASSERT_GE(below.top() - above.bottom(), 8) << "the fixture needs a page break of 8 points";
  // On the bottom edge of page 4. The release 8 points lower is in the break between the pages,
  // and 60 by 8 is large enough, so only the place of the release can be the reason for refusing
  // it.
  const QPointF gap(above.left() + 40, above.bottom());
  send(QEvent::MouseButtonPress, gap, Qt::LeftButton);
  send(QEvent::MouseMove, gap + QPointF(60, 8), Qt::LeftButton);
  EXPECT_TRUE(overlay->dragBand());
  send(QEvent::MouseButtonRelease, gap + QPointF(60, 8), Qt::NoButton);
  EXPECT_FALSE(overlay->dragBand());
  ASSERT_GT(above.left(), 60) << "the page must leave room beside it";
  // Runs from x = 10 to 50, left of a page that starts beyond 60. At 40 by 40 its size is not the
  // reason here either.
  drag(QPointF(10, above.center().y()), QPointF(50, above.center().y() + 40));
  EXPECT_TRUE(selections.isEmpty());
}

TEST_F(InteractionOverlayTest, OutsideTheModeTheDocumentGetsTheMouse) {
  ASSERT_FALSE(ui.visualRegionSelectionMode());
  // Page coordinates count up from the bottom of a page 792 high, so the rectangle covers 712 to
  // 736, near the top of the first page.
  const QRectF line = *controller.windowRect(QRectF(70, 792 - 80, 200, 24), 0);
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);
  // Sent to the native window and not to the overlay, so Qt itself picks the widget under the
  // pointer. That is what shows that the overlay lets the mouse through to the view.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(int(line.left()), int(line.center().y())));
  QTest::mouseMove(handle, QPoint(int(line.center().x()), int(line.center().y())));
  QTest::mouseMove(handle, QPoint(int(line.right()), int(line.center().y())));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(int(line.right()), int(line.center().y())));
  EXPECT_FALSE(view->selection().isEmpty()) << "the drag selected text in the document";
  EXPECT_FALSE(overlay->dragBand());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(overlay->testAttribute(Qt::WA_SetCursor)) << "the cursor stays the document's";
}

TEST_F(InteractionOverlayTest, LeavingTheModeMidDragDropsTheDrag) {
  ui.setVisualRegionSelectionMode(true);
  const QPointF start = page(0).center();
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(50, 50), Qt::LeftButton);
  ASSERT_TRUE(overlay->dragBand());
  ui.setVisualRegionSelectionMode(false);
  EXPECT_FALSE(overlay->dragBand());
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The mode is on again before the release, so an overlay that had only paused the drag would now
  // report a region of 50 by 50.
  ui.setVisualRegionSelectionMode(true);
  send(QEvent::MouseButtonRelease, start + QPointF(50, 50), Qt::NoButton);
  EXPECT_TRUE(selections.isEmpty()) << "the drag ended with the mode";
}

TEST_F(InteractionOverlayTest, TheOutlineFollowsScrollingAndZoomingAndVanishesFarOutside) {
  const VisualRegionSelection region{0, QRectF(100, 400, 200, 100), {}};
  ui.setVisualRegionSelection(region);
  // Asks the controller anew on each call, so the expected rectangle moves with the scroll
  // position and the scale.
  auto expected = [&] { return controller.windowRect(region.pageRect, 0); };
  ASSERT_TRUE(overlay->selectedRegionPath());
  EXPECT_EQ(*overlay->selectedRegionPath(), *expected());

  const QRectF before = *overlay->selectedRegionPath();
  view->setScrollPosition(view->scrollPosition() + QPointF(0, 50));
  QCoreApplication::processEvents();
  ASSERT_TRUE(overlay->selectedRegionPath());
  EXPECT_NEAR(overlay->selectedRegionPath()->top(), before.top() - 50, 0.5);

  view->setScaleFactor(2.0);
  view->setScrollPosition(QPointF(0, 0));
  QCoreApplication::processEvents();
  ASSERT_TRUE(overlay->selectedRegionPath());
  // The region is 200 wide on the page, so at scale 2 its outline is 400.
  EXPECT_NEAR(overlay->selectedRegionPath()->width(), 400, 0.5);
  EXPECT_EQ(*overlay->selectedRegionPath(), *expected());

  // Scrolled so the outline's bottom lies 70, then 90 points above the overlay.
  const double bottom = overlay->selectedRegionPath()->bottom();
  // Scrolling down by the outline's bottom puts that edge on the top of the overlay, and 70 more
  // leaves it 70 above. The next 20 make 90, past the margin of 80, and the outline is gone.
  view->setScrollPosition(view->scrollPosition() + QPointF(0, bottom + 70));
  QCoreApplication::processEvents();
  EXPECT_TRUE(overlay->selectedRegionPath()) << "within 80 points it is still drawn";
  view->setScrollPosition(view->scrollPosition() + QPointF(0, 20));
  QCoreApplication::processEvents();
  EXPECT_FALSE(overlay->selectedRegionPath());
}

TEST_F(InteractionOverlayTest, ABurstOfViewportChangesRefreshesTheOutlineOnce) {
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(100, 400, 200, 100), {}});
  // Runs the refreshes still queued from the setup and the new region, so that `before` is a
  // settled count.
  QCoreApplication::processEvents();
  const int before = overlay->regionRefreshCount();
  // Five rounds of five signals, 25 in all, must merge into a single refresh on the next turn of
  // the event loop.
  for (int i = 0; i < 5; ++i) {
    emit controller.viewportGeometryChanged(view);
    emit controller.viewportChanged(view);
    emit view->scaleChanged();
    emit view->currentPageChanged();
    emit view->layoutChanged();
  }
  EXPECT_EQ(overlay->regionRefreshCount(), before) << "nothing before the next turn";
  QCoreApplication::processEvents();
  EXPECT_EQ(overlay->regionRefreshCount(), before + 1);
}

// Qt keeps override cursors on a stack for the whole application, so each push needs exactly one
// pop. A second push would show as a crosshair left over after the mode ends, and a missing pop
// would leave it on every window.
TEST_F(InteractionOverlayTest, TheCrosshairIsPushedOnceAndAlwaysComesOff) {
  ui.setVisualRegionSelectionMode(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Other changes of the store while in the mode push nothing more.
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(100, 400, 50, 50), {}});
  ui.setIsDarkMode(!ui.isDarkMode());
  ui.setVisualRegionSelectionMode(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  ui.setVisualRegionSelectionMode(true);
  // The mode stays on in the store while the window is closed. That is why showing the window
  // again brings the crosshair back without a new change of mode.
  window->close();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "closing the window in the mode pops the crosshair";
  window->show();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  // Destroys the overlay with the mode still on, the one way out that passes through neither a
  // mode change nor a close.
  window.reset();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

/*
 * Tests how RootWindowEvents turns PDF view signals, UI store changes, the shared native
 * selection, the application state and file drops into work for the window. The fixture hands it
 * an environment of callbacks that append to lists or return test fields, plus a popover manager
 * whose panel merely counts showings and closings. The tests raise an event and read those records
 * back. Delayed showings depend on the manual clock, so a test must call advance() before it
 * expects the strip.
 */
#include "app/state/UIStore.h"
#include "editing/NativePassageSelection.h"
#include "platform/pdf/PdfViewNotifications.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootWindowEvents.h"
#include "support/ManualClockFixture.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class RootWindowEventsTest : public ManualClockTest {
 protected:
  // The native selection is one object shared by the whole process, so it is cleared before events
  // exists and again in TearDown; a value left behind by another test would otherwise reach this
  // one.
  void SetUp() override {
    ManualClockTest::SetUp();
    NativePassageSelection::shared().setValue(std::nullopt);
    popover.setPanel(
        {[this](SelectionActionPopoverManager::Buttons, const QRectF&) { ++shows; }, [this] { ++orderOuts; }});
    SelectionActionPopoverManager::DocumentSelection selection;
    selection.pageNumber = [] { return 2; };
    selection.screenRect = [] { return QRectF(10, 10, 50, 12); };
    popover.setDocumentSelection(selection);
    RootWindowEventsEnvironment environment;
    environment.ui = &ui;
    environment.popover = &popover;
    environment.configureWindowChrome = [this] { steps << "chrome"; };
    environment.refreshViewportStatus = [this] { steps << "refresh"; };
    environment.updateSelectionTarget = [this] { steps << "target"; };
    environment.selectedText = [this] { return selectedText; };
    environment.openTarget = [this](const QString& path) { opened << path; };
    events = new RootWindowEvents(&root, environment);
  }
  void TearDown() override {
    NativePassageSelection::shared().setValue(std::nullopt);
    ManualClockTest::TearDown();
  }
  void pdfSelection(const QString& text) {
    // The text goes in first: the notification carries no view (nullptr) and no text, so the
    // receiver can only learn it through environment.selectedText.
    selectedText = text;
    emit PdfViewNotifications::shared().selectionChanged(nullptr);
  }
  // A drop of this content on the root view; whether it was taken.
  bool drop(QMimeData& data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &dropped);
    EXPECT_EQ(enter.isAccepted(), dropped.isAccepted());
    return dropped.isAccepted();
  }

  UIStore ui;
  SelectionActionPopoverManager popover;
  QWidget root;
  RootWindowEvents* events = nullptr;
  QStringList steps;
  QStringList opened;
  QString selectedText;
  int shows = 0;
  int orderOuts = 0;
};

TEST_F(RootWindowEventsTest, FirstShowingRunsTheAppearanceStepsOnce) {
  // The counter is compared with its starting value: two showings must move it by one, just as
  // they add one "chrome" and one "refresh".
  const int blur = ui.commandBarBlurRequest();
  root.show();
  root.hide();
  root.show();
  EXPECT_EQ(steps, (QStringList{"chrome", "refresh"}));
  EXPECT_EQ(ui.commandBarBlurRequest(), blur + 1);
  EXPECT_TRUE(root.acceptDrops());
}

TEST_F(RootWindowEventsTest, PageAndScaleChangesOfAnyPdfViewRefreshTheStatus) {
  // The view is made after events, is no child of root and is not handed over, so its signals must
  // arrive without any registration here.
  PdfView view;
  emit view.currentPageChanged();
  emit view.scaleChanged();
  EXPECT_EQ(steps, (QStringList{"refresh", "refresh"}));
  emit view.selectionChanged();
  EXPECT_EQ(steps.last(), "target") << "narration follows the selection";
}

TEST_F(RootWindowEventsTest, PdfSelectionsShowTheStripUnlessAModalOrTheOmnibarIsUp) {
  pdfSelection("osmosis");
  advance(0.22);
  EXPECT_EQ(shows, 1);

  ui.setActiveModal(ActiveModal::hotkeys);
  EXPECT_EQ(orderOuts, 1) << "a modal opening takes the strip down";
  pdfSelection("diffusion");
  advance(1);
  EXPECT_EQ(shows, 1) << "nothing is scheduled under a modal";
  // One step each for "osmosis" and "diffusion": the modal holds back the strip, not the target.
  EXPECT_EQ(steps.count("target"), 2) << "narration still follows";

  ui.setActiveModal(std::nullopt);
  pdfSelection("diffusion");
  advance(0.1);
  // At 0.1 s the show, due at 0.22 s, is still pending, so the omnibar has to cancel it; shows
  // stays at 1.
  ui.setOmnibarVisible(true);
  EXPECT_FALSE(popover.hasPendingShow());
  advance(1);
  EXPECT_EQ(shows, 1);
  // Closings by a modal or the omnibar must not raise this count, or the next blank selection
  // would be swallowed instead of hiding the strip.
  EXPECT_EQ(popover.decisionEngine().suppressedDismissCount, 0);
}

TEST_F(RootWindowEventsTest, NativeSelectionsAreHandedToTheStrip) {
  NativePassageSelection::shared().setValue(
      NativePassageSelection::Value{NativePassageSelection::Kind::markdown, "a heading", 0, QRectF(0, 0, 40, 10)});
  advance(0.06);
  EXPECT_EQ(shows, 1);
  NativePassageSelection::shared().setValue(std::nullopt);
  EXPECT_EQ(orderOuts, 1);

  ui.setOmnibarVisible(true);
  NativePassageSelection::shared().setValue(
      NativePassageSelection::Value{NativePassageSelection::Kind::csv, "a cell", 0, QRectF(0, 0, 40, 10)});
  advance(1);
  EXPECT_EQ(shows, 1);
}

TEST_F(RootWindowEventsTest, LeavingTheApplicationClearsBothModifierFlags) {
  ui.setCommandKeyHeld(true);
  ui.setControlKeyHeld(true);
  // Becoming active must leave both flags set, so that the false values below come from the
  // inactive state alone.
  events->applyApplicationState(Qt::ApplicationActive);
  EXPECT_TRUE(ui.commandKeyHeld());
  events->applyApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(ui.commandKeyHeld());
  EXPECT_FALSE(ui.controlKeyHeld());
}

TEST_F(RootWindowEventsTest, DropsOpenLocalFilesInOrderAndRefuseEverythingElse) {
  QMimeData files;
  files.setUrls(
      {QUrl::fromLocalFile("/tmp/b.pdf"), QUrl("https://example.org/x.pdf"), QUrl::fromLocalFile("/tmp/a.pdf")});
  EXPECT_TRUE(drop(files));
  // The web address between the two files is skipped without spoiling the drop, and b stays before
  // a because the order is that of the drop, not the alphabet.
  EXPECT_EQ(opened, (QStringList{"/tmp/b.pdf", "/tmp/a.pdf"}));

  QMimeData text;
  text.setText("/tmp/c.pdf");
  EXPECT_FALSE(drop(text));
  QMimeData web;
  web.setUrls({QUrl("https://example.org/")});
  EXPECT_FALSE(drop(web));
  EXPECT_EQ(opened.size(), 2);
}
